// libFuzzer target for the nbackup delta reader. The first two bytes steer: byte 0 the number of database
// pages (times 4), byte 1 whether the database keeps page numbers on its pages; the rest is the delta
// file, read with 1024-byte pages. Whatever the map says, the reader refuses it or gives entries inside
// the file and inside the bounds of the database and the delta together.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_harness.h"
#include "storage/delta_file.h"
#include "storage/tbuffer.h"

namespace {

using namespace korvandel;
using fuzz::Expect;

constexpr std::uint32_t kPageSize = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint64_t databasePages = 4u * data[0];
    const OdsVersion ods = (data[1] & 1) ? MakeOds(0x800C, 0) : MakeOds(0x800B, 2);
    const fuzz::TempVolume file(std::span<const std::uint8_t>(data + 2, size - 2));
    const std::uint64_t filePages = (size - 2) / kPageSize;
    try {
        const DeltaFile delta(file.Name(), kPageSize, databasePages);
        Expect(!delta.Entries().empty() || delta.MapPages() >= 1, "a delta that opens has read a map page");
        TBuffer page;
        for (const DeltaEntry& e : delta.Entries()) {
            Expect(e.deltaPage < filePages && e.deltaPage % (kPageSize / 4) != 0, "an entry names a data page of the file");
            Expect(e.target < databasePages + filePages && e.target < 0x80000000u, "an entry's target is bounded");
        }
        for (const DeltaEntry& e : delta.Latest()) {
            delta.ReadPage(e.deltaPage, page);
            Expect(page.Size() == kPageSize, "a page read is a whole page");
        }
        std::vector<std::uint8_t> header(kPageSize, 0);
        header[0] = 1;
        try {
            delta.CheckBelongsTo(header, ods);
        } catch (const DeltaError&) {
        }
    } catch (const DeltaError&) {
    }
    return 0;
}
