#include "header_detection.h"

#include <algorithm>
#include <map>
#include <vector>

#include "metadata/system_layouts.h"
#include "metadata/system_record.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "storage/byte_reader.h"
#include "storage/file_access.h"
#include "storage/messages.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "storage/page_size_detect.h"
#include "storage/paged_file_stream.h"

namespace korvandel {

namespace {

// The system relations' pages are among the first of a file; the look stops after these.
constexpr std::int64_t kPagesScanned = 20000;
constexpr std::size_t kPagesKept = 32;  // of each relation

// A name the engines could have stored: printable, no control bytes inside.
bool CleanName(const std::string& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool KnownFieldType(std::int64_t type) {
    switch (type) {
        case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 23:
        case 24: case 25: case 26: case 27: case 28: case 29: case 35: case 37: case 38: case 40: case 41: case 45:
        case 261:
            return true;
        default:
            return false;
    }
}

// The relations read: the versions differ in the layouts of these, and their records have few fields of
// free form, so a wrong layout shows in names that are not names.
constexpr int kRelationsRead[] = {kRdbRelations, kRdbFields, kRdbRelationFields, kRdbIndexSegments};

bool Plausible(int relationId, const TSystemRecord& r) {
    switch (relationId) {
        case kRdbRelations: {
            const std::int64_t id = r.Int("RDB$RELATION_ID");
            return CleanName(r.Text("RDB$RELATION_NAME")) && id >= 0 && id <= 32767;
        }
        case kRdbFields: {
            const std::int64_t length = r.Int("RDB$FIELD_LENGTH");
            return CleanName(r.Text("RDB$FIELD_NAME")) && KnownFieldType(r.Int("RDB$FIELD_TYPE")) && length >= 0 &&
                   length <= 65535;
        }
        case kRdbRelationFields:
            return CleanName(r.Text("RDB$FIELD_NAME")) && CleanName(r.Text("RDB$RELATION_NAME")) &&
                   CleanName(r.Text("RDB$FIELD_SOURCE"));
        case kRdbIndexSegments:
            return CleanName(r.Text("RDB$INDEX_NAME")) && CleanName(r.Text("RDB$FIELD_NAME"));
        default:
            return false;
    }
}

struct Score {
    int decoded = 0;  // records that read as the relation's records
    int fitting = 0;  // of those, records exactly as long as the layout reads
    int records = 0;
};

Score Decode(int relationId, const std::vector<TBuffer>& pages, OdsVersion ods) {
    Score score;
    const SystemLayout* layout = SelectLayout(relationId, ods);
    if (!layout) return score;
    TSystemRecordConstructor constructor(relationId, ods, nullptr);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const TDataPage page(pages[p], static_cast<std::uint32_t>(p), nullptr);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            auto record = constructor.CreateRecord(static_cast<int>(slot));
            if (!ReadSegment(page, *record, false) || record->Invalid()) continue;
            auto header = std::make_unique<TRecordHeader>(record->Bytes(), ods);
            const std::uint16_t flags = header->Flags();
            if (flags & (kRecordFragment | kRecordIncomplete | kRecordBlob | kRecordDeleted | kRecordOldVersion)) continue;
            record->SetUncompressed(flags & kRecordNotPacked);
            record->SetHeader(std::move(header));
            try {
                record->Load(page, static_cast<int>(slot));
            } catch (const std::exception&) {
                continue;
            }
            ++score.records;
            const auto& r = static_cast<const TSystemRecord&>(*record);
            if (!Plausible(relationId, r)) continue;
            ++score.decoded;
            // An older layout reads the front of a newer record alike: the one that reads it whole is its own.
            if (record->DataSize() == layout->length) ++score.fitting;
        }
    }
    return score;
}

}  // namespace

DetectedChoice DetectOds(const std::string& fileName, std::uint32_t pageSize) {
    DetectedChoice best;
    if (!IsValidPageSize(pageSize)) return best;
    std::map<int, std::vector<TBuffer>> pages;  // the data pages of the relations read
    int numbered = 0, typed = 0;
    try {
        PagedFileStream stream(PagedFileStream::kVolumeWindowSize);
        stream.Open(fileName, FileAccess::ReadOnly);
        const std::int64_t count = std::min<std::int64_t>(stream.FileSize() / pageSize, kPagesScanned);
        for (std::int64_t n = 1; n < count; ++n) {
            const std::uint8_t* bytes = stream.View(n * pageSize, pageSize);
            if (!bytes) break;
            if (bytes[0] >= kPageHeader && bytes[0] <= kPageLastKnownType) {
                ++typed;
                if (DecodeLE<std::uint32_t>(bytes + 12) == static_cast<std::uint32_t>(n)) ++numbered;
            }
            if (bytes[0] != kPageData) continue;
            const int relation = DecodeLE<std::uint16_t>(bytes + 20);
            if (std::find(std::begin(kRelationsRead), std::end(kRelationsRead), relation) == std::end(kRelationsRead) ||
                pages[relation].size() >= kPagesKept)
                continue;
            TBuffer page;
            page.SetSize(pageSize);
            std::copy(bytes, bytes + pageSize, page.Data());
            pages[relation].push_back(std::move(page));
        }
    } catch (const std::exception&) {
        return best;
    }
    if (pages.empty()) return best;
    const bool selfNumbered = typed > 0 && numbered * 10 >= typed * 9;
    std::size_t pageCount = 0;
    for (const auto& [relation, list] : pages) pageCount += list.size();

    struct Candidate {
        OdsVersion ods;
        Score score;
        bool numbersPages;
    };
    std::vector<Candidate> candidates;
    for (const auto& info : KnownOdsVersions()) {
        Score total;
        for (const auto& [relation, list] : pages) {
            const Score s = Decode(relation, list, info.version);
            total.decoded += s.decoded;
            total.fitting += s.fitting;
            total.records += s.records;
        }
        candidates.push_back({info.version, total, IsFirebird12Or13(static_cast<std::uint16_t>(OdsMajor(info.version)))});
    }
    const auto better = [&](const Candidate& a, const Candidate& b) {
        if (a.score.decoded != b.score.decoded) return a.score.decoded > b.score.decoded;
        if (a.score.fitting != b.score.fitting) return a.score.fitting > b.score.fitting;
        return (a.numbersPages == selfNumbered) && (b.numbersPages != selfNumbered);
    };
    // Of versions that read the pages alike the latest of its family is taken: a file of a version the table
    // does not know is nearer the newest it resembles than the oldest.
    const Candidate* chosen = &candidates.front();
    for (const Candidate& c : candidates) {
        if (!better(*chosen, c)) chosen = &c;
    }
    if (chosen->score.decoded == 0) return best;
    const bool tied = std::count_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                          return c.score.decoded == chosen->score.decoded && c.score.fitting == chosen->score.fitting;
                      }) > 1;
    best.found = true;
    best.value = chosen->ods;
    best.evidence = msg::OdsEvidence(OdsDisplayName(chosen->ods), chosen->score.decoded, chosen->score.records,
                                     static_cast<int>(pageCount), tied);
    return best;
}

DetectedChoice FileHeaderDetector::PageSize(const std::string& fileName) { return DetectPageSize(fileName); }

DetectedChoice FileHeaderDetector::Ods(const std::string& fileName, std::uint32_t pageSize) {
    return DetectOds(fileName, pageSize);
}

}  // namespace korvandel
