// libFuzzer target for the in-place diagnose and repair: the input is laid out as for the census target
// (census_input.h). The database is opened as a whole, diagnosed (which must not change a byte), repaired
// with the confirmation given, closed, and the repair taken back: whatever the pages hold, the files must
// then be byte for byte what they were.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "census_input.h"
#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "fuzz_harness.h"
#include "metadata/database_session.h"
#include "repair/direct_driver.h"
#include "storage/undo_journal.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

class YesUi : public fuzz::ForcedOpenUi {
public:
    bool Question(const std::string&, const std::string&) override { return true; }
};

std::vector<std::vector<char>> Contents(const std::vector<std::string>& names) {
    std::vector<std::vector<char>> all;
    for (const auto& n : names) {
        std::ifstream in(n, std::ios::binary);
        all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});
    const fuzz::CensusFiles files(input);
    const auto before = Contents(files.names);
    std::unique_ptr<TLogger2> log = TLogger2::Discarding();
    Options options;
    options.invokeDialogOnDBOpen = false;
    YesUi ui;
    Context context{*log, ui, options};
    DatabaseSession db(context);
    if (!db.OpenDatabase(files.names, input.ods)) return 0;

    const DiagnoseResult diagnosed = RunDiagnose(db.Image(), db.Model(), ui, options);
    Expect(diagnosed.procedures == 5 && diagnosed.withErrors >= 0 && diagnosed.withErrors <= 5, "five checks ran");
    Expect(Contents(files.names) == before, "diagnose writes nothing");

    const FixResult fixed = RunFix(db.Image(), db.Model(), ui, options);
    Expect(!fixed.cancelled && !fixed.refused, "a confirmed repair of a file nobody holds runs");
    Expect(fixed.procedures == 4, "four repairs ran");
    db.CloseDatabase();
    if (fixed.pagesChanged == 0) {
        Expect(fixed.undoFile.empty(), "no undo file without a change");
        Expect(Contents(files.names) == before, "a repair that changed nothing wrote nothing");
        return 0;
    }
    Expect(std::filesystem::exists(fixed.undoFile), "the undo file stands beside the database");
    Expect(ApplyUndo(files.names, false) == fixed.pagesChanged, "undo restores every page the repair changed");
    Expect(Contents(files.names) == before, "undo gives back every byte");
    Expect(!std::filesystem::exists(fixed.undoFile), "the undo file is gone after the undo");
    return 0;
}
