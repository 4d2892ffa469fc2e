/*
 * Maps a page type code to the name the diagnose and repair messages print. Codes past 10, the
 * small-blob type 12 among them, and negative codes fall to the default, which embeds the number,
 * e.g. "Unrecognized page [12]".
 */
#include "page_kinds.h"

namespace korvandel {

std::string PageKindName(int type) {
    switch (type) {
        case 0: return "Undefined page";
        case 1: return "Database header page";
        case 2: return "Page inventory page";
        case 3: return "Transaction inventory page";
        case 4: return "Pointer page";
        case 5: return "Data page";
        case 6: return "Index root page";
        case 7: return "Index (B-tree) page";
        case 8: return "Blob data page";
        case 9: return "Gen-ids";
        case 10: return "Write ahead log information";
        default: return "Unrecognized page [" + std::to_string(type) + "]";
    }
}

}  // namespace korvandel
