// libFuzzer target for the database as a whole: the input is laid out as for the census target
// (census_input.h). The open sequence builds the metadata model and the relation list, every listed
// relation is dumped with every record kind, and each relation's first data page is previewed. Whatever
// the pages hold, the dump must end with complete files for the relations it could read.
#include <cstdint>
#include <filesystem>
#include <string>

#include "census_input.h"
#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "extract/data_preview.h"
#include "extract/relation_dump.h"
#include "fuzz_harness.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});
    const fuzz::CensusFiles files(input);
    std::unique_ptr<TLogger2> log = TLogger2::Discarding();
    Options options;
    options.invokeDialogOnDBOpen = false;
    options.showAllRels = true;
    fuzz::ForcedOpenUi ui;
    Context context{*log, ui, options};
    DatabaseSession db(context);
    if (!db.OpenDatabase(files.names, input.ods)) return 0;
    Expect(db.Image().Ods() == input.ods, "the forced ODS is kept");

    const std::string folder = files.names.front() + ".dump";
    DumpRequest request;
    request.folder = folder;
    request.filter = kSelectNormal | kSelectOldVersions | kSelectDeleted;
    const DumpResult result = DumpRelations(db, request);
    for (const auto& r : result.relations) {
        if (!r.loss.error.empty()) continue;
        Expect(std::filesystem::exists(r.file), "a dumped relation has its file");
        Expect(!std::filesystem::exists(r.file + ".part"), "no half file is left");
        Expect(r.loss.damagedRows == 0 || std::filesystem::exists(r.damagedFile), "damaged rows have their file");
        Expect(r.loss.rows >= 0 && r.failedFields >= 0 && r.loss.NotDecodable() >= 0 && r.loss.unreadableBlobs >= 0,
               "counts are counts");
    }
    Expect(!LossReportTable(result.Report()).empty(), "the loss report has its table");
    DataPreview preview(db.Model(), DisplayStyle::Machine());
    for (const RelationListRow* row : db.Relations().Sorted()) {
        const PreviewPage page = preview.Show(*row, "1", kSelectNormal | kSelectDeleted);
        if (page.available) Expect(page.columns.size() == static_cast<std::size_t>(row->fieldsCount) + 1, "one column per field");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
