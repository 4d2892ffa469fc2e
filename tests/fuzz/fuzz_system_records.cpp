// Fuzz target: the system-record decoders. The input picks a layout and is the data image; every layout
// must decode any bytes, keep every text within its column, and give the same values back after a
// Store and a second decode.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_harness.h"
#include "metadata/system_layouts.h"
#include "metadata/system_record.h"

namespace korvandel::fuzz {
namespace {

// Compares each column of a's layout by number, text and raw bytes, then the null flags; b is read
// at a's column indices, so both records must share one layout.
bool SameValues(const TSystemRecord& a, const TSystemRecord& b) {
    const auto& columns = a.Layout().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnValue& x = a.Value(i);
        const ColumnValue& y = b.Value(i);
        if (x.number != y.number || x.text != y.text || x.raw != y.raw) return false;
    }
    return a.NullFlags() == b.NullFlags();
}

}  // namespace
}  // namespace korvandel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvandel;
    using namespace korvandel::fuzz;
    const std::span<const std::uint8_t> input(data, size);
    const auto& layouts = AllLayouts();
    // The first input byte picks the layout modulo the layout count, so every byte value selects
    // one; the remaining bytes become the data image.
    const SystemLayout& layout = layouts[ByteAt(input, 0) % layouts.size()];
    // An input of one byte or none leaves a single zero byte, so the decoders always get a
    // non-empty image.
    std::vector<std::uint8_t> image(1, 0);
    if (size > 1) image.assign(data + 1, data + size);

    TSystemRecord record(0, 0, nullptr, layout);
    record.ReplaceDataImage(image);
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const Column& c = layout.columns[i];
        const ColumnValue& v = record.Value(i);
        if (c.type == ColumnType::Char || c.type == ColumnType::Varchar) {
            Expect(v.text.size() <= static_cast<std::size_t>(c.width), "a text stays within its column");
            // Bytes are compared as unsigned: a non-empty text must begin and end with a byte
            // above 32, the space.
            Expect(v.text.empty() || (static_cast<std::uint8_t>(v.text.front()) > 32 &&
                                      static_cast<std::uint8_t>(v.text.back()) > 32),
                   "texts are trimmed of blanks and control bytes");
        }
        if (c.type == ColumnType::Smallint) Expect(v.number >= -32768 && v.number <= 32767, "a SMALLINT keeps 16 bits");
    }
    const int type = record.RelationType();
    Expect(type >= -32768 && type <= 32767, "a relation type is a SMALLINT");

    record.Store();
    const auto stored = record.DataImage().Bytes();
    Expect(stored.size() >= static_cast<std::size_t>(layout.length), "Store writes the whole layout");
    // Store may pad the image up to the layout length but never cuts it: a 10-byte image on a
    // 40-byte layout stores as 40 bytes, a 60-byte one stays 60.
    Expect(stored.size() == std::max(image.size(), static_cast<std::size_t>(layout.length)),
           "Store keeps the bytes beyond the layout");
    // A fresh record decodes the stored bytes, so the comparison checks that Store wrote back what
    // the first decode read.
    TSystemRecord again(0, 0, nullptr, layout);
    again.ReplaceDataImage(std::vector<std::uint8_t>(stored.begin(), stored.end()));
    Expect(SameValues(record, again), "a stored record decodes to the same values");
    return 0;
}
