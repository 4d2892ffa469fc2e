#pragma once
// The pages the database reaches through its own structure: the header, the page inventory, every page
// RDB$PAGES lists (pointer, index root, transaction inventory and generator pages) and every data page a
// pointer page names. A page inventory that marks one of them free has lost track of it.
#include <vector>

namespace korvandel {

class TLowestDBStructure;
class TVizudizDBStructure;

// One flag per page of the census; model may be null (RDB$PAGES is then not consulted).
std::vector<bool> ReachedPages(TLowestDBStructure& image, TVizudizDBStructure* model);

}  // namespace korvandel
