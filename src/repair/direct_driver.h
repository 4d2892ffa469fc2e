#pragma once
// Direct Diagnose and Direct Fix: running the procedure lists over the open database. Diagnose only
// reads. Fix asks first, stages every write in the write guard, and commits them with an undo file; the
// front end then closes the database and opens it again.
#include <cstdint>
#include <string>

namespace korvandel {

class TLowestDBStructure;
class TVizudizDBStructure;
class UiServices;
struct Options;

struct DiagnoseResult {
    int procedures = 0;
    int withErrors = 0;  // procedures that returned true, or raised an error
    bool Clean() const { return withErrors == 0; }
};
DiagnoseResult RunDiagnose(TLowestDBStructure& image, TVizudizDBStructure& model, UiServices& ui, const Options& options);

struct FixResult {
    bool cancelled = false;     // the confirmation was not given: nothing was logged or written
    bool refused = false;       // the write guard could not take the file: nothing was written
    std::string refusal;        // why
    int procedures = 0;
    int withErrors = 0;         // procedures that left errors, or raised an error
    std::size_t pagesChanged = 0;
    std::string undoFile;       // empty when nothing changed
    bool commitFailed = false;  // the writes did not all reach the file (the undo file says how to go back)
    std::string commitError;
    // The database must be closed and opened again: pages changed under the image.
    bool ReopenNeeded() const { return pagesChanged > 0 || commitFailed; }
};
FixResult RunFix(TLowestDBStructure& image, TVizudizDBStructure& model, UiServices& ui, const Options& options);

}  // namespace korvandel
