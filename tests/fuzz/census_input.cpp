/*
 * Turns raw fuzz bytes into an ODS version, a page size and one to three volume images, then
 * writes the volumes to temporary files and opens them with that ODS forced. SplitCensusInput
 * builds the CensusInput; CensusFiles and ForcedImage consume it in that order. PlaceOfPage maps a
 * page of the joined page space back to a volume and byte offset in the same CensusInput.
 */
#include "census_input.h"

#include <algorithm>

#include "fuzz_harness.h"
#include "replay.h"
#include "storage/ods.h"
#include "storage/volume_list.h"

namespace korvandel::fuzz {

CensusInput SplitCensusInput(std::span<const std::uint8_t> data) {
    CensusInput input;
    const auto known = KnownOdsVersions();
    // The modulo lets any byte value pick one of the known versions.
    input.ods = known[ByteAt(data, 0) % known.size()].version;
    const unsigned sizePick = ByteAt(data, 1) & 7u;
    // sizePick runs from 0 to 7; picks past the end of the table fall back to its first size.
    input.pageSize = kValidPageSizes[sizePick < std::size(kValidPageSizes) ? sizePick : 0];
    const std::size_t volumeCount = 1 + ByteAt(data, 2) % 3;
    const std::uint8_t split = ByteAt(data, 3);

    const auto body = data.subspan(std::min(data.size(), kCensusPrefix));
    const std::size_t length = std::min(body.size(), kCensusMaxPages * input.pageSize);
    // Rounding up counts a torn last page: 2500 bytes at 1024 per page make 3 pages.
    const std::size_t pages = (length + input.pageSize - 1) / input.pageSize;
    std::size_t cuts[4] = {0, pages, pages, pages};
    // Cuts are page boundaries. For 32 pages and split 0x48, cuts[1] = 32·8/16 = 16 and cuts[2] =
    // 16 + 16·4/16 = 20, giving volumes of pages 0–16, 16–20 and 20–32.
    if (volumeCount >= 2) cuts[1] = pages * (split & 15u) / 16;
    if (volumeCount == 3) cuts[2] = cuts[1] + (pages - cuts[1]) * (split >> 4) / 16;

    for (std::size_t k = 0; k < volumeCount; ++k) {
        // Clamping to length keeps a torn last page inside the body.
        const std::size_t from = std::min(length, cuts[k] * input.pageSize);
        const std::size_t to = std::min(length, cuts[k + 1] * input.pageSize);
        std::vector<std::uint8_t> bytes(body.begin() + static_cast<std::ptrdiff_t>(from),
                                        body.begin() + static_cast<std::ptrdiff_t>(to));
        // A volume with no bytes or with less than one page is padded with zeros to a full header
        // page.
        if (bytes.size() < input.pageSize) bytes.resize(input.pageSize, 0);
        PutU16(bytes, 16, static_cast<std::uint16_t>(input.pageSize));
        input.volumes.push_back(std::move(bytes));
    }
    return input;
}

bool PlaceOfPage(const CensusInput& input, std::uint32_t globalPage, PagePlace& place) {
    std::uint64_t start = 0;
    for (std::size_t k = 0; k < input.volumes.size(); ++k) {
        // Integer division drops a volume's trailing partial page from the page space.
        const std::size_t count = input.volumes[k].size() / input.pageSize;
        const std::size_t first = k == 0 ? 0 : 1;  // a later volume's header page is not in the page space
        const std::size_t here = count - first;
        // With volumes of 4 and 3 pages, global page 4 falls in volume 1 at offset 1 × pageSize,
        // just after that volume's header.
        if (globalPage < start + here) {
            place = {k, (globalPage - start + first) * input.pageSize};
            return true;
        }
        start += here;
    }
    return false;
}

CensusFiles::CensusFiles(const CensusInput& input) {
    for (const auto& bytes : input.volumes) {
        files.push_back(std::make_unique<TempVolume>(bytes));
        names.push_back(files.back()->Name());
    }
}

ForcedImage::ForcedImage(const CensusInput& input, const CensusFiles& files, VolumeAccess access) {
    OpenedVolumes opened = OpenVolumesInTurn(context_, files.names, false, input.ods, access);
    Expect(opened.failures.empty(), "every volume of a page or more opens");
    Expect(opened.ods == input.ods, "the forced ODS is kept");
    for (const auto& volume : opened.volumes) {
        Expect(volume->PageSize() == input.pageSize, "the page size is the header's");
        Expect(volume->Ods() == input.ods, "every volume takes the forced ODS");
    }
    // The opened volumes are moved into the image, which shares the member context_.
    image_ = std::make_unique<TLowestDBStructure>(context_, std::move(opened.volumes));
}

}  // namespace korvandel::fuzz
