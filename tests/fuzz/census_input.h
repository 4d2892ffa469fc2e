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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "common/context.h"
#include "fuzz_harness.h"
#include "storage/gdb_file.h"
#include "storage/lowest_db_structure.h"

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

// The input's volumes written to private files, in order; removed with the object.
struct CensusFiles {
    explicit CensusFiles(const CensusInput& input);
    std::vector<std::unique_ptr<TempVolume>> files;
    std::vector<std::string> names;
};

// The volumes carry a known ODS and a valid page size: a question means the open ignored them.
class ForcedOpenUi : public QuietUi {
public:
    std::optional<OdsVersion> ChooseOds(OdsVersion, const DetectedChoice&) override {
        Expect(false, "an open with a forced known ODS asks for the ODS");
        return std::nullopt;
    }
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t, bool, const DetectedChoice&) override {
        Expect(false, "an open of a volume with a valid page size asks for the page size");
        return std::nullopt;
    }
};

// The image of an input's volumes, opened with the input's ODS forced; checks that the open kept the
// forced ODS and each header's page size.
class ForcedImage {
public:
    ForcedImage(const CensusInput& input, const CensusFiles& files, VolumeAccess access);
    TLowestDBStructure& Image() { return *image_; }
    ForcedOpenUi& Ui() { return ui_; }

private:
    std::unique_ptr<TLogger2> log_ = TLogger2::Discarding();
    Options options_;
    ForcedOpenUi ui_;
    Context context_{*log_, ui_, options_};
    std::unique_ptr<TLowestDBStructure> image_;
};

}  // namespace korvandel::fuzz
