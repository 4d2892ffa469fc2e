/*
 * Turns the --select text into selection bits and tests record versions against them.
 * ParseSelection's bits feed ReadFlagsOf, which sets the read flags for the scan, and
 * SelectedVersion, which then keeps or drops each record by its header flags; VersionName labels a
 * record with the same precedence.
 */
#include "cli/selection.h"

#include <sstream>

#include "cli/session.h"
#include "common/options.h"
#include "metadata/relation_reader.h"
#include "records/record_header.h"

namespace korvandel::cli {

int ParseSelection(const std::string& text) {
    int bits = 0;
    std::istringstream parts(text);
    std::string part;
    // Empty text gives 0 bits; an empty part such as the first of ",old" throws, while a single
    // trailing comma is dropped by getline.
    while (std::getline(parts, part, ',')) {
        if (part == "normal") bits |= kSelectNormal;
        else if (part == "old") bits |= kSelectOldVersions;
        else if (part == "deleted") bits |= kSelectDeleted;
        else throw UsageError("--select: \"" + part + "\" is none of normal, old, deleted");
    }
    return bits;
}

int ReadFlagsOf(int selection) {
    // Normal records are read whatever the selection; SelectedVersion drops them afterwards when
    // normal was not selected.
    return kReadNormal | ((selection & kSelectOldVersions) ? kReadOldVersions : 0) |
           ((selection & kSelectDeleted) ? kReadDeleted : 0);
}

bool SelectedVersion(std::uint16_t flags, int selection) {
    // Deleted is tested first, so a record flagged both deleted and old counts as deleted only.
    if (flags & kRecordDeleted) return selection & kSelectDeleted;
    if (flags & kRecordOldVersion) return selection & kSelectOldVersions;
    return selection & kSelectNormal;
}

const char* VersionName(std::uint16_t flags) {
    if (flags & kRecordDeleted) return "deleted";
    if (flags & kRecordOldVersion) return "old";
    return "normal";
}

}  // namespace korvandel::cli
