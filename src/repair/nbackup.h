#pragma once
// Finishing what nbackup left: the pages of a delta merged into the database, and the header's backup
// state set back to normal. Both write through the write guard (lock, undo file, sync); the front end
// then closes the database and opens it again.
#include <cstdint>
#include <string>

namespace korvandel {

class TLowestDBStructure;
class TLogger2;
class UiServices;

struct MergeRequest {
    std::string delta;
    // Merge into a database whose header does not say it is locked (or merging): its pages are newer
    // than anything a delta may hold, so this takes an explicit choice.
    bool anyState = false;
};

struct MergeResult {
    bool cancelled = false;
    std::size_t entries = 0;       // map entries applied, in file order
    std::size_t pagesChanged = 0;  // database pages whose bytes changed
    std::size_t gapPages = 0;      // blank pages added where the delta skipped past the end
    std::size_t missing = 0;       // entries whose page the delta does not hold (its writer stopped)
    std::string undoFile;
};
// Throws DeltaError for a delta that is damaged or of another database, KorvandelError for a database
// that is not locked (without anyState), WriteRefused when another process holds the files.
MergeResult MergeDelta(TLowestDBStructure& image, UiServices& ui, TLogger2& log, const MergeRequest& request);

struct FixupResult {
    bool cancelled = false;
    std::uint16_t stateBefore = 0;
    std::size_t pagesChanged = 0;
    std::string undoFile;
};
// Reads the header page from the file right before changing it, so that a header a merge wrote is kept.
FixupResult FixupHeader(TLowestDBStructure& image, UiServices& ui, TLogger2& log);

}  // namespace korvandel
