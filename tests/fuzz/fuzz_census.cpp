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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});

    const fuzz::CensusFiles files(input);
    fuzz::ForcedImage opened(input, files, VolumeAccess::ReadOnly);
    TLowestDBStructure& image = opened.Image();
    Expect(opened.Ui().errorBoxes == 0, "the census of readable pages shows no error");
    Expect(image.PageSize() == input.pageSize && image.Ods() == input.ods, "the image takes the primary's layout");
    fuzz::CheckCensus(image);
    fuzz::CheckPages(image, input);
    return 0;
}
