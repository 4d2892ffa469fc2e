/*
 * Opens one database volume, works out its ODS version and page size, and then serves whole pages
 * by number. The version and page size come from the header words at offset 16, from the caller,
 * from a detector that scans the pages, and from the user. The constructor runs OpenStream and
 * then DecideVersionAndPageSize. Any later failure drops the stream and surfaces as
 * UnrecognizedDatabaseException, except a user's cancel, which passes on as SilentAbort. Page
 * offsets are the page number times the decided page size, computed in 64 bits. The Describe
 * functions build what the ODS and page-size questions show, with a detected value preselected.
 */
#include "gdb_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/messages.h"
#include "storage/byte_reader.h"
#include "storage/messages.h"
#include "storage/ods.h"

namespace korvandel {

namespace {

// Where the fixed part of a header page keeps what an open needs.
constexpr std::int64_t kPageSizeOffset = 16;  // u16, followed by the ODS major word at 18
// Majors from this value up, compared as plain 16-bit words, use the wide header; every lower
// major uses the narrow one.
constexpr std::uint16_t kFirstWideHeaderMajor = 0x800C;
// 64 bytes end at offset 79 and 117 bytes end at 132. These are the same spans that the header
// page keeps for its layouts A and B.
constexpr std::int64_t kNarrowHeaderBytes = 64;   // offsets 16..79
constexpr std::int64_t kWideHeaderBytes = 117;    // offsets 16..132
constexpr std::size_t kMinorOffsetNarrow = 62;
constexpr std::size_t kMinorOffsetWide = 64;
constexpr std::size_t kMinorOffsetInterBase16 = 20;

// InterBase from ODS 16 on keeps the minor word right after the major word.
std::size_t MinorWordOffset(std::uint16_t major) {
    // Majors 0x0010 to 0x7FFF take offset 20. For example, 0x8000 through 0x800B fall to 62, and
    // 0x800C and above go to 64.
    if (major >= 0x0010 && major < 0x8000) return kMinorOffsetInterBase16;
    return major < kFirstWideHeaderMajor ? kMinorOffsetNarrow : kMinorOffsetWide;
}

// Rejects directories, missing paths and other non-regular files before any open. stat follows
// symbolic links, so a link to a regular file passes.
bool IsRegularFile(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

OdsRequest DescribeOdsRequest(OdsVersion current, const DetectedChoice& detected) {
    OdsRequest request{msg::ChooseOdsMessage(OdsWords(current)), {}, 0};
    const auto table = KnownOdsVersions();
    for (const auto& info : table) request.entries.emplace_back(info.displayName);
    request.entries.emplace_back(kUnknownOdsName);
    // Defaults to the appended unknown entry, so a shown version missing from the table leaves
    // that last entry selected. If the table lists a version twice, the later index wins.
    request.preselected = static_cast<int>(table.size());
    // A detected version is shown in preference to the current one.
    const OdsVersion shown = detected.found ? detected.value : current;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].version == shown) request.preselected = static_cast<int>(i);
    }
    if (detected.found) request.message += "\r\n" + msg::DetectedForChoice(detected.evidence);
    return request;
}

std::optional<OdsVersion> OdsOfRequestEntry(int index) {
    const auto table = KnownOdsVersions();
    // The unknown entry sits at index table.size(), so it and any out-of-range index give nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return std::nullopt;
    return table[static_cast<std::size_t>(index)].version;
}

PageSizeRequest DescribePageSizeRequest(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) {
    // Without a usable header size, 1024 is preselected with the manual-entry message.
    PageSizeRequest request{1024, msg::kPageSizeManualMessage};
    // The header's size is offered only when the user asked and the size is valid; an invalid size
    // keeps 1024.
    if (ask && IsValidPageSize(pageSizeRead)) request = {pageSizeRead, msg::PageSizeMarkedMessage(pageSizeRead)};
    if (detected.found) {
        // A detected size overrides either choice and appends its evidence after a CRLF.
        request.preselected = static_cast<std::uint32_t>(detected.value);
        request.message += "\r\n" + msg::DetectedForChoice(detected.evidence);
    }
    return request;
}

TGDBFile::TGDBFile(Context& context, const std::string& fileName, bool& ask, OdsVersion& ods, VolumeAccess access)
    : context_(context), fileName_(fileName) {
    // Checked first, so a missing file is reported without a dialog and without creating a stream.
    if (!IsRegularFile(fileName)) {
        const std::string text = msg::FileNotFound(fileName);
        context_.log.Error(text);
        throw UnrecognizedDatabaseException(text);
    }
    try {
        OpenStream(access);
        DecideVersionAndPageSize(ask, ods);
    } catch (const SilentAbort& abort) {
        stream_.reset();
        context_.log.Error(msg::CantOpenDatabaseFile(fileName_, abort.what()));
        throw;
    } catch (const std::exception& e) {
        stream_.reset();
        const std::string text = msg::CantOpenDatabaseFile(fileName_, e.what());
        context_.log.Error(text);
        throw UnrecognizedDatabaseException(text);
    }
}

TGDBFile::~TGDBFile() = default;

void TGDBFile::OpenStream(VolumeAccess access) {
    stream_ = std::make_unique<PagedFileStream>(PagedFileStream::kVolumeWindowSize);
    // A ReadOnly open never sets WriteRefused, so a failed read-only request goes straight to the
    // error box below.
    const FileAccess wanted = access == VolumeAccess::ReadWrite ? FileAccess::ReadWriteDenyWrite : FileAccess::ReadOnly;
    try {
        stream_->Open(fileName_, wanted);
        return;
    } catch (const FileOpenError& e) {
        // Errors other than a refused write are final: they are shown, then rethrown for the
        // constructor to wrap.
        if (!e.WriteRefused()) {
            context_.ui.ErrorBox(msg::ErrorOpeningDatabaseFile(e.what()), msg::kAppTitle);
            throw;
        }
        // A refused write, whether by rights or by another process's lock, falls through to a
        // read-only retry with a warning.
        context_.log.Warning(msg::OpenedReadOnly(fileName_, e.what()));
    }
    try {
        stream_->Open(fileName_, FileAccess::ReadOnly);
    } catch (const FileOpenError& e) {
        context_.ui.ErrorBox(msg::ErrorOpeningDatabaseFile(e.what()), msg::kAppTitle);
        throw;
    }
}

void TGDBFile::DecideVersionAndPageSize(bool& ask, OdsVersion& ods) {
    PagedFileStream& s = *stream_;
    // The seek fails when the file ends before offset 16.
    if (!s.Seek(kPageSizeOffset)) {
        const std::string text = msg::FileSmallerThanPageHeader(fileName_);
        context_.log.Error(text);
        throw UnrecognizedDatabaseException(text);
    }
    const auto failEof = [&] {
        const std::string text = msg::UnexpectedEof(fileName_);
        context_.log.Error(text);
        throw UnrecognizedDatabaseException(text);
    };
    std::uint8_t head[4] = {};
    if (!s.Read(head, sizeof head)) failEof();
    // Bytes 16..19 hold the page size and the ODS major, little-endian. For example, 00 20 0C 80
    // gives 8192 and 0x800C.
    const std::uint16_t pageSizeRead = DecodeLE<std::uint16_t>(head);
    const std::uint16_t majorRead = DecodeLE<std::uint16_t>(head + 2);
    // Goes back to 16 so that the full header read starts again at the page-size word.
    s.Seek(kPageSizeOffset);

    // The header bytes from offset 16 on, as many as the variant of this major word holds.
    std::uint8_t header[kPageSizeOffset + kWideHeaderBytes] = {};
    // The buffer is indexed by absolute page offset, with bytes 0..15 left zero, so the reader and
    // MinorWordOffset use offsets as they appear on the page. A major of 0x800C or above reads 117
    // bytes; any lower major reads 64.
    const std::int64_t length = majorRead < kFirstWideHeaderMajor ? kNarrowHeaderBytes : kWideHeaderBytes;
    if (!s.Read(header + kPageSizeOffset, length)) failEof();
    const ByteReader reader(std::span<const std::uint8_t>(header, static_cast<std::size_t>(kPageSizeOffset + length)));
    // For major 0x800D the minor is read at 64; for 0x0011 it is read at 20, right after the
    // major.
    const std::uint16_t minorRead = reader.AtOr<std::uint16_t>(MinorWordOffset(majorRead), 0);

    // A non-zero ods from the caller, the previous volume's version, wins over this file's header.
    // Only the first volume, passed 0, takes its words from the file and hands them back through
    // ods.
    if (ods != 0) {
        SetOds(ods);
    } else {
        odsMajor_ = majorRead;
        odsMinor_ = minorRead;
        ods = Ods();
        context_.log.Info(msg::FileOds(majorRead, minorRead, pageSizeRead));
    }

    // What the pages say is worked out only when a question is to be asked, and only offered.
    const bool askOds = ask || !IsKnownOds(Ods());
    // A header page size that is not valid forces the question even when the user did not ask.
    const bool askPageSize = ask || !IsValidPageSize(pageSizeRead);
    DetectedChoice detectedPageSize, detectedOds;
    // Detection runs only when a detector exists and some question will be asked. Page size is
    // detected first, so ODS detection scans at the detected size when there is one.
    if (context_.detector && (askOds || askPageSize)) {
        if (askPageSize) detectedPageSize = context_.detector->PageSize(fileName_);
        const std::uint32_t sizeForOds = detectedPageSize.found ? static_cast<std::uint32_t>(detectedPageSize.value) : pageSizeRead;
        if (askOds) detectedOds = context_.detector->Ods(fileName_, sizeForOds);
        if (detectedPageSize.found) context_.log.Info(msg::DetectedForChoice(detectedPageSize.evidence));
        if (detectedOds.found) context_.log.Info(msg::DetectedForChoice(detectedOds.evidence));
    }

    if (askOds) {
        // The chosen version replaces whatever was read or passed, and it is written back to ods
        // so that later volumes reuse it.
        const auto chosen = context_.ui.ChooseOds(Ods(), detectedOds);
        if (!chosen) {
            context_.ui.ErrorBox(msg::kCanceledOds, msg::kAppTitle);
            context_.log.Warning(msg::kUserCancelOds);
            throw SilentAbort();
        }
        SetOds(*chosen);
        ods = Ods();
        context_.log.Warning(msg::OdsMajorSet(odsMajor_));
        context_.log.Warning(msg::OdsMinorSet(odsMinor_));
    }

    std::uint32_t pageSize = pageSizeRead;
    // A header that gives a page size the file's own pages are not spaced by is wrong, however readable:
    // read at its size, every page but the first is cut in pieces. The pages decide, and the log says so.
    if (!askPageSize && context_.detector) {
        const DetectedChoice spacing = context_.detector->PageSize(fileName_);
        // Only a found, valid and different spacing overrides the header. For example, a header
        // saying 4096 with pages spaced at 8192 gives 8192 and logs a warning.
        if (spacing.found && spacing.value != pageSizeRead && IsValidPageSize(static_cast<std::uint32_t>(spacing.value))) {
            pageSize = static_cast<std::uint32_t>(spacing.value);
            context_.log.Warning(msg::HeaderPageSizeContradicted(pageSizeRead, pageSize, spacing.evidence));
        }
    }
    // When the user is asked, the override check above is skipped, so the answer given here is
    // final.
    if (askPageSize) {
        const auto chosen = context_.ui.ChoosePageSize(pageSizeRead, ask, detectedPageSize);
        if (!chosen) {
            context_.ui.ErrorBox(msg::kCanceledPageSize, msg::kAppTitle);
            context_.log.Warning(msg::kUserCancelPageSize);
            throw SilentAbort();
        }
        // Only the six sizes the engines allow are ever offered; anything else cannot be a page size.
        if (!IsValidPageSize(*chosen)) throw UnrecognizedDatabaseException(msg::PageSizeSet(*chosen));
        pageSize = *chosen;
        context_.log.Warning(msg::PageSizeSet(pageSize));
    }

    pageSize_ = pageSize;
    // Cleared so that the caller's next volume opens without questions unless its own header
    // forces one.
    ask = false;
    // Counts whole pages only: a 10,000,000-byte file at 8192 gives 1220 pages, and the trailing
    // partial page is not counted. The count is clamped to the int32 maximum.
    const std::int64_t pages = s.FileSize() / pageSize_;
    pageCount_ = static_cast<std::int32_t>(std::min<std::int64_t>(pages, std::numeric_limits<std::int32_t>::max()));
    s.Seek(0);
}

void TGDBFile::RefreshPageCount() {
    // Guards the division against a page size that was never set.
    if (pageSize_ == 0) return;
    const std::int64_t pages = stream_->FileSize() / pageSize_;
    pageCount_ = static_cast<std::int32_t>(std::min<std::int64_t>(pages, std::numeric_limits<std::int32_t>::max()));
}

void TGDBFile::SetOds(OdsVersion v) {
    odsMajor_ = static_cast<std::uint16_t>(OdsMajor(v));
    odsMinor_ = static_cast<std::uint16_t>(OdsMinor(v));
}

void TGDBFile::ReadPage(TBuffer& buffer, std::uint32_t pageNumber) {
    // Sized first so that Data() has room for the whole page.
    buffer.SetSize(pageSize_);
    // The product is 64-bit: page 300,000 at 16384 bytes is offset 4,915,200,000, which is beyond
    // 32 bits.
    const std::int64_t offset = static_cast<std::int64_t>(pageNumber) * pageSize_;
    // A failed seek and a short read both mean the page lies past the end of the file.
    if (!stream_->Seek(offset) || !stream_->Read(buffer.Data(), pageSize_)) {
        throw UnrecognizedDatabaseException(msg::UnexpectedEofReadingPage(fileName_, pageNumber));
    }
    buffer.SetPosition(0);
}

std::span<const std::uint8_t> TGDBFile::ViewPage(std::uint32_t pageNumber) {
    const std::int64_t offset = static_cast<std::int64_t>(pageNumber) * pageSize_;
    // A null result means the page is not available as a whole. The returned span points into the
    // stream's window.
    const std::uint8_t* bytes = stream_->View(offset, pageSize_);
    if (!bytes) throw UnrecognizedDatabaseException(msg::UnexpectedEofReadingPage(fileName_, pageNumber));
    return {bytes, pageSize_};
}

void TGDBFile::EnsureWritable() {
    if (IsWritable()) return;
    try {
        // On failure the volume is reopened read-only before the original FileOpenError is
        // rethrown, so the caller sees why writing was refused.
        stream_->Open(fileName_, FileAccess::ReadWriteDenyWrite);
    } catch (const FileOpenError&) {
        // Reading goes on as before.
        stream_->Open(fileName_, FileAccess::ReadOnly);
        throw;
    }
}

void TGDBFile::Sync() {
    // errno is taken right after the failed Sync, for the message.
    if (!stream_->Sync()) throw UnrecognizedDatabaseException(msg::CantSyncFile(fileName_, std::strerror(errno)));
}

void TGDBFile::WritePage(std::uint32_t pageNumber, TBuffer& buffer) {
    buffer.SetPosition(0);
    // Exactly one page is written: a buffer of any other size is refused, not truncated or padded.
    if (static_cast<std::uint32_t>(buffer.Size()) != pageSize_) {
        throw UnrecognizedDatabaseException(msg::CantWritePage(fileName_, pageNumber) + "\r\n" +
                                            msg::WriteNotOnePage(buffer.Size(), pageSize_));
    }
    // Checked before writing so that a read-only volume produces a message naming it, not a bare
    // write failure.
    if (!stream_->IsWritable()) {
        throw UnrecognizedDatabaseException(msg::CantWritePage(fileName_, pageNumber) + "\r\n" +
                                            msg::VolumeIsReadOnly(fileName_));
    }
    const std::int64_t offset = static_cast<std::int64_t>(pageNumber) * pageSize_;
    if (!stream_->WriteAt(buffer.Data(), buffer.Size(), offset)) {
        throw UnrecognizedDatabaseException(msg::CantWritePage(fileName_, pageNumber));
    }
}

}  // namespace korvandel
