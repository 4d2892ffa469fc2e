/*
 * Scans a range of pages of a database file, opened read-only, and appends one "page:relation"
 * line to a report file for every page whose header marks it as a data page. The report is built
 * in an AtomicFileWriter: the file's earlier content, then a head with the time, file facts, range
 * and optional relation filter, then the page lines, then a closing line with the count. Commit
 * comes only after the last line, so a throw before it leaves the output file unchanged. Pages
 * that fail to read are logged and left out, and progress goes to the UI at most every half
 * second.
 */
#include "page_numerator.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "extract/messages.h"
#include "records/data_page.h"
#include "storage/byte_reader.h"
#include "storage/gdb_file.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Versions whose pages are taken by their type byte alone; the others need the checksum constant.
bool TypeByteTrusted(std::uint32_t odsMajor, std::uint16_t checksum) {
    // For any other version the type byte counts only when the checksum field holds the constant;
    // otherwise the caller treats the page type as 0.
    return odsMajor == 8 || IsFirebird12Or13(odsMajor) || checksum == kPageChecksumConstant;
}

// The output's earlier content goes first: the report is appended to it.
void CopyExisting(const std::string& file, AtomicFileWriter& out) {
    std::ifstream in(file, std::ios::binary);
    // A missing output file copies nothing, so the report starts a new file.
    if (!in) return;
    std::string chunk(1 << 16, '\0');
    // Reads in 64 KiB chunks; the gcount test keeps the last partial chunk, whose read fails at
    // end of file, e.g. a 70,000-byte file gives 65,536 then 4,464 bytes.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        out.Write(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    }
}

}  // namespace

std::string ScanTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    // Locale date and time; if the text did not fit in 128 bytes strftime returns 0 and the result
    // is empty.
    const std::size_t n = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, n);
}

DataPageScanResult TDataPageNumerator::Run(const std::string& databaseFile, const std::string& outputFile,
                                           const DataPageScan& scan, OdsVersion forcedOds) {
    TLogger2& log = context_.log;
    UiServices& ui = context_.ui;
    std::optional<AtomicFileWriter> out;
    try {
        out.emplace(outputFile);
        // The old content is copied before the head is written, so the new report follows it.
        CopyExisting(outputFile, *out);
        out->Write(msg::ScanDatabase(ScanTimeText(), databaseFile) + kLineEnd);
    } catch (const std::exception& e) {
        // Any failure to open, copy or write becomes a KorvandelError that names the output file.
        throw KorvandelError(msg::CantCreateOutputFile(outputFile, e.what()));
    }
    // Every report line ends in CR LF; only lines marked logged also go to the log.
    const auto line = [&](const std::string& text, bool logged) {
        out->Write(text + kLineEnd);
        if (logged) log.Info(text);
    };

    log.Info(msg::ScanOpen(databaseFile, outputFile));
    bool ask = context_.options.invokeDialogOnDBOpen;
    OdsVersion ods = forcedOds;
    TGDBFile volume(context_, databaseFile, ask, ods, VolumeAccess::ReadOnly);
    const std::uint32_t major = OdsMajor(volume.Ods());
    DataPageScanResult result;
    result.pageCount = volume.PageCount();
    line(msg::ScanFileFacts(major, result.pageCount, volume.PageSize()), true);
    line(msg::ScanRange(scan.start, scan.stop), true);
    if (scan.relationId > 0) line(msg::ScanOnlyRelation(scan.relationId), true);
    line(msg::kScanFormat, false);

    const std::int64_t lastPage = result.pageCount - 1;
    result.first = scan.start < 0 ? 0 : scan.start;
    // Example: with 1000 pages, lastPage is 999; a start of -5 becomes 0, a stop of 0 or 5000
    // becomes 999, and a stop of 200 stays 200; with 0 pages, first 0 exceeds last -1 and nothing
    // is scanned.
    result.last = scan.stop <= 0 || scan.stop > lastPage ? lastPage : scan.stop;
    auto lastReport = std::chrono::steady_clock::now();
    std::int64_t counter = 0;
    for (std::int64_t page = result.first; page <= result.last; ++page, ++counter) {
        // Throttles UI updates to one per 500 ms, however fast pages are read.
        if (const auto now = std::chrono::steady_clock::now(); now - lastReport >= std::chrono::milliseconds(500)) {
            lastReport = now;
            ui.SetProgress(page, result.pageCount, 0);
            ui.SetStatusText(msg::ScanProgress(page, result.pageCount));
        }
        std::optional<std::uint16_t> relation;
        try {
            const ByteReader header(volume.ViewPage(static_cast<std::uint32_t>(page)));
            // The checksum is read at byte offset 2 and the type at offset 0; an untrusted header
            // yields type 0.
            const int type = TypeByteTrusted(major, header.AtOr<std::uint16_t>(2, 0)) ? header.AtOr<std::uint8_t>(0, 0) : 0;
            if (type == kPageData) {
                try {
                    // The inner try logs a data page's failure with its type; the outer one
                    // catches failures to view the page, with the loop counter; either way
                    // relation stays empty and the page is not listed.
                    relation = TDataPage(volume, static_cast<std::uint32_t>(page)).RelationId();
                } catch (const std::exception& e) {
                    log.Error(msg::ScanPageFailed(page, type, e.what()));
                }
            }
        } catch (const std::exception& e) {
            log.Error(msg::ScanLoopFailed(page, counter, e.what()));
        }
        // A relationId of 0 or less lists every data page found.
        if (relation && (scan.relationId <= 0 || *relation == scan.relationId)) {
            line(std::to_string(page) + ":" + std::to_string(*relation), false);
            ++result.found;
        }
    }
    // Sets the bar to full whatever page the last throttled update reported.
    ui.SetProgress(100, 100, 0);
    ui.SetStatusText(msg::kScanFinishedStatus);
    line(msg::ScanComplete(ScanTimeText(), result.found), true);
    out->Commit();
    ui.ReloadLogView();
    return result;
}

}  // namespace korvandel
