// libFuzzer target for the page census: one to three volumes are opened with a forced ODS and page
// size, the census is taken over them, and then the census is checked against the input's own bytes
// and against the page classes built on every page (census_checks.cpp). See census_input.h for how
// the input is laid out.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "census_checks.h"
#include "census_input.h"
#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "fuzz_harness.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

// The volumes carry a known ODS and a valid page size: a question here means the open ignored them.
class CensusUi : public fuzz::QuietUi {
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

    std::vector<std::unique_ptr<fuzz::TempVolume>> files;
    std::vector<std::string> names;
    for (const auto& bytes : input.volumes) {
        files.push_back(std::make_unique<fuzz::TempVolume>(bytes));
        names.push_back(files.back()->Name());
    }

    Options options;
    CensusUi ui;
    Context context{*log, ui, options};
    OpenedVolumes opened = OpenVolumesInTurn(context, names, false, input.ods, VolumeAccess::ReadOnly);
    Expect(opened.failures.empty(), "every volume of a page or more opens");
    Expect(opened.ods == input.ods, "the forced ODS is kept");
    for (const auto& volume : opened.volumes) {
        Expect(volume->PageSize() == input.pageSize, "the page size is the header's");
        Expect(volume->Ods() == input.ods, "every volume takes the forced ODS");
    }

    TLowestDBStructure image(context, std::move(opened.volumes));
    Expect(ui.errorBoxes == 0, "the census of readable pages shows no error");
    Expect(image.PageSize() == input.pageSize && image.Ods() == input.ods, "the image takes the primary's layout");
    fuzz::CheckCensus(image);
    fuzz::CheckPages(image, input);
    return 0;
}
