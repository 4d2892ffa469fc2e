#include "header_detection.h"

#include <algorithm>
#include <map>
#include <vector>

#include "metadata/layout_evidence.h"
#include "metadata/system_layouts.h"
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

// The relations read: the versions differ in the layouts of these, and their records have few fields of
// free form, so a wrong layout shows in names that are not names.
constexpr int kRelationsRead[] = {kRdbRelations, kRdbFields, kRdbRelationFields, kRdbIndexSegments};

LayoutScore Decode(int relationId, const std::vector<TBuffer>& pages, OdsVersion ods) {
    const SystemLayout* layout = SelectLayout(relationId, ods);
    return layout ? ScoreLayout(relationId, *layout, pages, ods) : LayoutScore{};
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
        LayoutScore score;
        bool numbersPages;
    };
    std::vector<Candidate> candidates;
    for (const auto& info : KnownOdsVersions()) {
        LayoutScore total;
        for (const auto& [relation, list] : pages) total += Decode(relation, list, info.version);
        candidates.push_back({info.version, total, IsFirebird12Or13(static_cast<std::uint16_t>(OdsMajor(info.version)))});
    }
    const auto better = [&](const Candidate& a, const Candidate& b) {
        if (!ReadsAlike(a.score, b.score)) return ReadsBetter(a.score, b.score);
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
                          return ReadsAlike(c.score, chosen->score);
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
