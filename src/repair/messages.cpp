/*
 * Holds the two message builders whose bodies are not inline: one picks a fixed verdict by system
 * relation id, the other leaves out a transaction number too large for a signed 32-bit integer.
 */
#include "messages.h"

#include <limits>

namespace korvandel::msg {

// Ids 1 to 8, 12, 13, 20, 26 and 27 each have a sentence of their own. Any other id, 0 and
// negatives included, falls to default and yields an empty string.
std::string SystemRelationEstimate(int relationId) {
    switch (relationId) {
        case 1: return "RDB$DATABASE is corrupt.";
        case 2: return "RDB$FIELDS is corrupt. Some tables or views cannot be recovered automatically.";
        case 3: return "RDB$INDICE_SEGMENTS is corrupt. Some indices lost and need to be recreated.";
        case 4: return "RDB$INDICES is corrupt. Some indices lost and need to be recreated.";
        case 5: return "RDB$RELATION_FIELDS is corrupt. Some tables cannot be recovered automatically.";
        case 6: return "RDB$RELATIONS is corrupt. Some tables or views lost and cannot be recovered automatically.";
        case 7: return "RDB$VIEW_RELATIONS is corrupt. Some views lost and cannot be recovered automatically.";
        case 8: return "RDB$FORMATS is corrupt. Some tables or views cannot be read. Requires manual repairing.";
        case 12: return "RDB$TRIGGERS is corrupt. Requires manual repairing.";
        case 13:
            return "RDB$DEPENDENCIES is corrupt. Pumping to the new database with correct metadata is required after "
                   "IBKorvandel steps completed.";
        case 20: return "RDB$GENERATORS is corrupt. Requires manual repairing.";
        case 26: return "RDB$PROCEDURES is corrupt. Requires manual repairing.";
        case 27: return "RDB$PROCEDURE_PARAMETERS is corrupt. Requires manual repairing.";
        default: return {};
    }
}

std::string RecWrongTransaction(std::int64_t slot, std::int64_t d, std::uint64_t tr) {
    std::string text = "Rec#" + N(slot) + " on dp#" + N(d) + " has wrong tr# ";
    // The bound is INT32_MAX cast to unsigned, so both sides compare as unsigned. For slot 4 and d
    // 17, tr 900 gives "Rec#4 on dp#17 has wrong tr# 900", and tr 3000000000 gives the text ending
    // in "tr# " with nothing after it.
    if (tr <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) text += std::to_string(tr);
    return text;
}

}  // namespace korvandel::msg
