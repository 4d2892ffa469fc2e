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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});

    // Private copies: the rewrites the checks make land there.
    const fuzz::CensusFiles files(input);
    fuzz::ForcedImage opened(input, files, VolumeAccess::ReadWrite);
    TLowestDBStructure& image = opened.Image();
    fuzz::CheckRecords(image);
    return 0;
}
