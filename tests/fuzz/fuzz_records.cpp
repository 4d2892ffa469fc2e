// libFuzzer target for the record layer: the input is laid out as for the census target
// (census_input.h), the volumes are opened for writing on private copies, and every relation's data
// pages are walked record by record with the checks of record_checks.cpp: segments, fragment chains,
// expansion, old versions and rewrites in place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "census_input.h"
#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "fuzz_harness.h"
#include "record_checks.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

// A forced known ODS and a valid page size leave the open nothing to ask.
class RecordsUi : public fuzz::QuietUi {
public:
    std::optional<OdsVersion> ChooseOds(OdsVersion) override {
        Expect(false, "an open with a forced known ODS asks for the ODS");
        return std::nullopt;
    }
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t, bool) override {
        Expect(false, "an open of a volume with a valid page size asks for the page size");
        return std::nullopt;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto log = TLogger2::Discarding();
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});

    // The temporary files are the private copies the rewrites go to.
    std::vector<std::unique_ptr<fuzz::TempVolume>> files;
    std::vector<std::string> names;
    for (const auto& bytes : input.volumes) {
        files.push_back(std::make_unique<fuzz::TempVolume>(bytes));
        names.push_back(files.back()->Name());
    }

    Options options;
    RecordsUi ui;
    Context context{*log, ui, options};
    OpenedVolumes opened = OpenVolumesInTurn(context, names, false, input.ods, VolumeAccess::ReadWrite);
    Expect(opened.failures.empty(), "every volume of a page or more opens");
    TLowestDBStructure image(context, std::move(opened.volumes));
    fuzz::CheckRecords(image);
    return 0;
}
