#pragma once
// How the census target reads its input. Four steering bytes come first, then the pages of all volumes
// one after another:
//   byte 0  the ODS: an index into the known versions
//   byte 1  the page size, low three bits: 0..5 a valid size; 6 and 7 also 1024, the size that puts the
//           most pages (and so the most page kinds) into an input of a given length
//   byte 2  the number of volumes: 1 + byte % 3
//   byte 3  where the volumes split, in sixteenths of the pages left: low nibble after the first volume,
//           high nibble after the second
// Each volume's first page is its header page, whose page size word is forced to the chosen size so
// that no open has to ask; a volume left without pages gets a header page of zeros.
#include <cstdint>
#include <span>
#include <vector>

#include "common/ods_version.h"

namespace korvandel::fuzz {

constexpr std::size_t kCensusPrefix = 4;
// Bounds the work per input; the pages past it are ignored.
constexpr std::size_t kCensusMaxPages = 64;

struct CensusInput {
    OdsVersion ods = 0;
    std::uint32_t pageSize = 0;
    std::vector<std::vector<std::uint8_t>> volumes;  // the file bytes of each volume
};

CensusInput SplitCensusInput(std::span<const std::uint8_t> data);

// Where a page of the global page space lies in CensusInput::volumes; nothing past the end.
struct PagePlace {
    std::size_t volume = 0;
    std::size_t offset = 0;
};
bool PlaceOfPage(const CensusInput& input, std::uint32_t globalPage, PagePlace& place);

}  // namespace korvandel::fuzz
