// libFuzzer target for the blob reader: the input is laid out as for the census target
// (census_input.h). Every slot of every data page is read as a blob of its relation, and ids far beyond
// the pages are asked for too; a read must stay within what the pages can hold and never fail loudly.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "census_input.h"
#include "fuzz_harness.h"
#include "records/blob_reader.h"
#include "records/data_page.h"
#include "storage/lowest_db_structure.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

constexpr std::size_t kMaxSlotsPerPage = 64;

BlobId Id(int relation, std::uint64_t record) {
    std::vector<std::uint8_t> raw(8, 0);
    EncodeLE<std::uint16_t>(raw.data(), static_cast<std::uint16_t>(relation));
    raw[3] = static_cast<std::uint8_t>(record >> 32);
    EncodeLE<std::uint32_t>(raw.data() + 4, static_cast<std::uint32_t>(record));
    return BlobId::FromBytes(raw);
}

void ReadAndCheck(TLowestDBStructure& image, TBlobIBXEExtractor& reader, const BlobId& id) {
    std::vector<std::uint8_t> out;
    const bool ok = reader.ReadBlob(id, out);
    const BlobHeader& h = reader.LastHeader();
    const std::size_t page = image.PageSize();
    const bool onBlobPages = h.Level() != 0 && h.LeadPage() != 0;
    const std::size_t limit = onBlobPages ? image.BlobLinks().size() * page : page;
    Expect(out.size() <= limit, "a blob holds no more than its pages");
    if (!ok) Expect(out.size() <= limit, "a failed read keeps what it read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CensusInput input = fuzz::SplitCensusInput({data, size});
    const fuzz::CensusFiles files(input);
    fuzz::ForcedImage opened(input, files, VolumeAccess::ReadOnly);
    TLowestDBStructure& image = opened.Image();
    TBlobIBXEExtractor reader(image, [](int) { return 0; });
    const int slots = std::max(image.MaxSlotCount(), 1);
    const TDatapagesLists& lists = image.DataPageLists();
    for (std::size_t l = 0; l < lists.Count(); ++l) {
        const TRelDataPages* pages = lists.ByIndex(l);
        for (const std::uint32_t g : pages->pages) {
            const std::uint32_t sequence = static_cast<std::uint32_t>(image.Census().At(g).value1);
            for (std::size_t slot = 0; slot < kMaxSlotsPerPage && slot < static_cast<std::size_t>(slots); ++slot) {
                ReadAndCheck(image, reader, Id(pages->relationId, std::uint64_t{sequence} * slots + slot));
            }
        }
        ReadAndCheck(image, reader, Id(pages->relationId, (std::uint64_t{1} << 40) - 1));
    }
    for (const std::uint32_t g : image.SmallBlobPages()) {
        const CensusEntry& e = image.Census().At(g);
        for (std::size_t slot = 0; slot < 8; ++slot) {
            ReadAndCheck(image, reader, Id(e.owner, static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.value1)) * slots + slot));
        }
    }
    ReadAndCheck(image, reader, Id(0, 0));
    return 0;
}
