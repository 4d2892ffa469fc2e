/*
 * Picks, for each system relation, the record layout its own data pages decode best in, and keeps
 * the picks in the image. On first need ChosenSystemLayout runs WeighAll, which builds a Weighing.
 * The Weighing samples up to kPagesSampled readable pages of every relation in kWeighed and scores
 * layouts against them through ScoreLayout, caching each relation and layout pair. It finds the
 * version whose layouts score best in total, then picks each relation's layout with that version
 * as the tie-break. The picks go to KeepFoundRecordLayouts by class name, and later calls find
 * them through FoundRecordLayouts; VersionTheRecordsReadIn weighs afresh and stores nothing.
 */
#include "layout_choice.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "metadata/layout_evidence.h"
#include "metadata/messages.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"

namespace korvandel {

namespace {

// Enough of a relation's records to tell its layouts apart; the system relations' first pages hold them.
constexpr std::size_t kPagesSampled = 32;

// The relations weighed: WeighAll picks a layout for each, and Total sums over all of them, so an
// entry here also counts toward the records version. Each needs a case in PlausibleSystemRecord,
// or every layout of it decodes nothing, all tie, and the header's layout stays.
constexpr int kWeighed[] = {kRdbRelations, kRdbRelationFields, kRdbFields,  kRdbIndexSegments,        kRdbIndices,
                            kRdbGenerators, kRdbDatabase,      kRdbRelationConstraints, kRdbRefConstraints};

// Reads at most kPagesSampled of the relation's data pages, in list order. A relation with no page
// list gives no pages. A page whose read throws is skipped and does not count toward the limit,
// and a page whose size differs from the image's page size is dropped.
std::vector<TBuffer> SamplePages(TLowestDBStructure& image, int relationId) {
    std::vector<TBuffer> pages;
    const TRelDataPages* list = image.DataPageLists().FindByRelation(relationId);
    if (!list) return pages;
    for (const std::uint32_t p : list->pages) {
        if (pages.size() >= kPagesSampled) break;
        TBuffer page;
        try {
            image.ReadPage(page, p);
        } catch (const std::exception&) {
            continue;
        }
        if (page.Size() == static_cast<std::int64_t>(image.PageSize())) pages.push_back(std::move(page));
    }
    return pages;
}

// The version a layout is known by: the first in the table of versions that reads the relation in it.
std::string VersionOf(int relationId, const SystemLayout& layout) {
    // Walks the table in order, so when several versions share one layout the earliest of them
    // names it; a layout no version selects is named by its class name.
    for (const auto& info : KnownOdsVersions()) {
        if (SelectLayout(relationId, info.version) == &layout) return info.displayName;
    }
    return layout.className;
}

// Holds every weighed relation's sampled pages, read once in the constructor, and a cache of
// scores keyed by relation id and layout address, so a layout shared by many versions is decoded
// only once per relation. Every score decodes record headers with the image's header version,
// whichever layout is tried.
class Weighing {
public:
    explicit Weighing(TLowestDBStructure& image) : image_(image) {
        for (const int relation : kWeighed) pages_[relation] = SamplePages(image, relation);
    }

    // The version whose layouts read the most records as records, and whole: the tie-break among other
    // layouts that read a relation alike. The header's version wins among equals.
    OdsVersion RecordsVersion() {
        // Starting at the header's version and replacing it only on a strictly better total keeps
        // it on a tie; among other versions with equal totals, the first in the table wins.
        OdsVersion best = image_.Ods();
        LayoutScore bestScore = Total(best);
        for (const auto& info : KnownOdsVersions()) {
            const LayoutScore s = Total(info.version);
            if (ReadsBetter(s, bestScore)) {
                best = info.version;
                bestScore = s;
            }
        }
        return best;
    }

    // Moves from the header's layout only to a candidate that reads strictly better; on a tie it
    // moves only to the records version's layout, and only once the best has left the header's
    // layout. Example: header (10 decoded, 5 fitting), A (12, 8), then preferred B (12, 8): A
    // wins, then B takes the tie. With B first, B wins and A's tie is refused. A tie with the
    // header's layout never moves.
    const SystemLayout& Choose(int relationId, OdsVersion recordsVersion) {
        const SystemLayout* selected = SelectLayout(relationId, image_.Ods());
        const SystemLayout* preferred = SelectLayout(relationId, recordsVersion);
        const SystemLayout* best = selected;
        LayoutScore bestScore = Score(relationId, *selected);
        for (const auto& info : KnownOdsVersions()) {
            const SystemLayout* candidate = SelectLayout(relationId, info.version);
            // A null candidate means that version has no layout for the relation; the current best
            // is not scored against itself.
            if (!candidate || candidate == best) continue;
            const LayoutScore s = Score(relationId, *candidate);
            if (ReadsBetter(s, bestScore) || (ReadsAlike(s, bestScore) && best != selected && candidate == preferred)) {
                best = candidate;
                bestScore = s;
            }
        }
        // Only a change from the header's layout is logged, with both scores and the number of
        // pages sampled; the header's score comes from the cache.
        if (best != selected) {
            const LayoutScore was = Score(relationId, *selected);
            image_.Log().Warning(msg::SystemLayoutChosen(SystemRelationName(relationId), VersionOf(relationId, *best),
                                                         best->className, bestScore.decoded, bestScore.fitting,
                                                         bestScore.records, image_.OdsName(), was.decoded, was.fitting,
                                                         static_cast<int>(pages_[relationId].size())));
        }
        return *best;
    }

private:
    // pages_[relationId] inserts an empty sample for a relation that was not weighed, and its
    // layouts then score zero in every count.
    LayoutScore Score(int relationId, const SystemLayout& layout) {
        const auto key = std::make_pair(relationId, &layout);
        const auto found = scores_.find(key);
        if (found != scores_.end()) return found->second;
        const LayoutScore s = ScoreLayout(relationId, layout, pages_[relationId], image_.Ods());
        scores_.emplace(key, s);
        return s;
    }

    // Sums the weighed relations' scores in the layouts the version selects; a relation the
    // version has no layout for adds nothing.
    LayoutScore Total(OdsVersion version) {
        LayoutScore total;
        for (const int relation : kWeighed) {
            if (const SystemLayout* layout = SelectLayout(relation, version)) total += Score(relation, *layout);
        }
        return total;
    }

    TLowestDBStructure& image_;
    std::map<int, std::vector<TBuffer>> pages_;
    std::map<std::pair<int, const SystemLayout*>, LayoutScore> scores_;
};

// The records version is settled first, so every relation's tie-break is against the same version;
// picks are stored by class name and mapped back through LayoutByClass.
void WeighAll(TLowestDBStructure& image) {
    Weighing weighing(image);
    const OdsVersion recordsVersion = weighing.RecordsVersion();
    std::map<int, std::string> chosen;
    for (const int relation : kWeighed) chosen[relation] = weighing.Choose(relation, recordsVersion).className;
    image.KeepFoundRecordLayouts(std::move(chosen));
}

}  // namespace

// The id is checked before any weighing, so an id with no layout for the header's version throws
// without reading pages.
const SystemLayout& ChosenSystemLayout(TLowestDBStructure& image, int relationId) {
    const SystemLayout* selected = SelectLayout(relationId, image.Ods());
    if (!selected) throw std::invalid_argument("relation " + std::to_string(relationId) + " is no system relation read here");
    if (image.FoundRecordLayouts().empty()) WeighAll(image);
    const auto found = image.FoundRecordLayouts().find(relationId);
    // A relation not among the weighed ones, or a stored class name no layout has, falls back to
    // the header's layout.
    if (found == image.FoundRecordLayouts().end()) return *selected;
    const SystemLayout* layout = LayoutByClass(found->second);
    return layout ? *layout : *selected;
}

// A fresh Weighing on each call: pages are sampled and scored again, nothing is logged and nothing
// is stored in the image.
OdsVersion VersionTheRecordsReadIn(TLowestDBStructure& image) { return Weighing(image).RecordsVersion(); }

TSystemRecordConstructor SystemRecordConstructorFor(TLowestDBStructure& image, int relationId) {
    // The constructor reads the chosen layout but keeps the header's version and writes to the
    // image's log.
    return TSystemRecordConstructor(ChosenSystemLayout(image, relationId), image.Ods(), &image.Log());
}

}  // namespace korvandel
