/*
 * Builds what the client's put-slice call needs for an array column. DescribeElement maps the
 * stored element type to slice type codes and a byte length. SliceDescription wraps that element
 * with the table, the column and one loop per dimension. SliceData repacks the stored elements to
 * that per-element length. DescribeElement's result feeds the other two, and a length of 0 from it
 * makes SliceData return nothing.
 */
#include "array_slices.h"

#include <ibase.h>

#include <algorithm>

#include "records/record_format.h"
#include "storage/byte_reader.h"

namespace korvandel::fb {

namespace {

// The type codes of Firebird 4 that a Firebird 3 client's header does not name.
constexpr std::uint8_t kBlrDec64 = 24;
constexpr std::uint8_t kBlrDec128 = 25;
constexpr std::uint8_t kBlrInt128 = 26;
constexpr std::uint8_t kBlrTimeTz = 28;
constexpr std::uint8_t kBlrTimestampTz = 29;

// Writes a 16-bit value low byte first, so 300 becomes 0x2C then 0x01.
void Word(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A number in the description's shortest form.
void Literal(std::vector<std::uint8_t>& out, std::int32_t value) {
    // Picks the smallest form that holds the value: 100 goes as a tiny integer in one byte, 1000
    // as a short in two bytes, and 70000 as a long in four bytes, low byte first.
    if (value >= -128 && value <= 127) {
        out.push_back(isc_sdl_tiny_integer);
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        out.push_back(isc_sdl_short_integer);
        Word(out, value);
    } else {
        out.push_back(isc_sdl_long_integer);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
    }
}

void Name(std::vector<std::uint8_t>& out, std::uint8_t verb, const std::string& name) {
    out.push_back(verb);
    // The length goes in one byte, so a name longer than 255 bytes is cut to 255.
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
}

SliceElement Scaled(std::uint8_t blr, int scale, std::uint32_t length) {
    // The scale goes as a signed byte, so a scale of -2 is written as 0xFE.
    return {{blr, static_cast<std::uint8_t>(static_cast<std::int8_t>(scale))}, length};
}

}  // namespace

SliceElement DescribeElement(const ArraySlice& a) {
    switch (a.dataType) {
        case kDtypeText: {
            // A text element carries its subtype and declared length and takes exactly that many
            // bytes in the slice.
            SliceElement e{{blr_text2}, static_cast<std::uint32_t>(a.length)};
            Word(e.sdl, a.subType);
            Word(e.sdl, a.length);
            return e;
        }
        case kDtypeVarying: {
            // A VARCHAR element is read and written as a string ended by a zero, in room for its length
            // and two bytes more.
            if (a.length < 3) return {};
            // A stored length of 12 is described as 10 and still takes 12 bytes per element in the
            // slice.
            SliceElement e{{blr_varying2}, static_cast<std::uint32_t>(a.length)};
            Word(e.sdl, a.subType);
            Word(e.sdl, a.length - 2);
            return e;
        }
        case kDtypeShort: return Scaled(blr_short, a.scale, 2);
        case kDtypeLong: return Scaled(blr_long, a.scale, 4);
        case kDtypeInt64: return Scaled(blr_int64, a.scale, 8);
        case kDtypeInt128: return Scaled(kBlrInt128, a.scale, 16);
        case kDtypeReal: return {{blr_float}, 4};
        case kDtypeDouble: return {{blr_double}, 8};
        case kDtypeSqlDate: return {{blr_sql_date}, 4};
        case kDtypeSqlTime: return {{blr_sql_time}, 4};
        case kDtypeTimestamp: return {{blr_timestamp}, 8};
        case kDtypeBoolean: return {{blr_bool}, 1};
        case kDtypeDec64: return {{kBlrDec64}, 8};
        case kDtypeDec128: return {{kBlrDec128}, 16};
        case kDtypeTimeTz: return {{kBlrTimeTz}, 8};
        case kDtypeTimestampTz: return {{kBlrTimestampTz}, 12};
        // Any other type gives an empty element, and its length of 0 marks it as not carried.
        default: return {};
    }
}

std::vector<std::uint8_t> SliceDescription(const ArraySlice& array, const SliceElement& element, const std::string& table,
                                           const std::string& column) {
    std::vector<std::uint8_t> sdl;
    sdl.reserve(64 + table.size() + column.size() + 12 * array.bounds.size());
    sdl.push_back(isc_sdl_version1);
    sdl.push_back(isc_sdl_struct);
    sdl.push_back(1);
    for (const std::uint8_t b : element.sdl) sdl.push_back(b);
    Name(sdl, isc_sdl_relation, table);
    Name(sdl, isc_sdl_field, column);
    const auto dimensions = static_cast<std::uint8_t>(array.bounds.size());
    for (std::uint8_t n = 0; n < dimensions; ++n) {
        const auto& [lower, upper] = array.bounds[n];
        // A lower bound of 1 needs only the upper bound (do1), while any other lower bound is
        // written as well (do2). Bounds [0, 9] give do2, n, tiny 0, tiny 9.
        if (lower == 1) {
            sdl.push_back(isc_sdl_do1);
            sdl.push_back(n);
        } else {
            sdl.push_back(isc_sdl_do2);
            sdl.push_back(n);
            Literal(sdl, lower);
        }
        Literal(sdl, upper);
    }
    // Names one scalar element subscripted once per dimension; the loop that follows gives each
    // subscript its dimension's loop variable.
    for (const std::uint8_t b : {std::uint8_t{isc_sdl_element}, std::uint8_t{1}, std::uint8_t{isc_sdl_scalar}, std::uint8_t{0}, dimensions}) {
        sdl.push_back(b);
    }
    for (std::uint8_t n = 0; n < dimensions; ++n) {
        sdl.push_back(isc_sdl_variable);
        sdl.push_back(n);
    }
    sdl.push_back(isc_sdl_eoc);
    return sdl;
}

std::vector<std::uint8_t> SliceData(const ArraySlice& array, const SliceElement& element) {
    if (array.elementLength == 0 || element.length == 0) return {};
    // Only whole stored elements count, and the output starts zero-filled, so every copy shorter
    // than the slot leaves zeros after it.
    const std::size_t count = array.elements.size() / array.elementLength;
    std::vector<std::uint8_t> data(count * element.length, 0);
    const ByteReader r(array.elements);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * array.elementLength;
        std::uint8_t* to = data.data() + i * element.length;
        if (array.dataType == kDtypeVarying) {
            const std::size_t most = element.length - 2;
            // A VARCHAR's 16-bit stored length is capped at the element length minus two. A length
            // of 12 allows at most 10 bytes, which always leaves a terminating zero.
            const std::size_t length = std::min<std::size_t>(r.AtOr<std::uint16_t>(from, 0), most);
            if (const auto bytes = r.Slice(from + 2, length)) std::copy(bytes->begin(), bytes->end(), to);
            continue;
        }
        // Copies the smaller of the two lengths, so a wider stored element is cut and a narrower
        // one is padded with zeros.
        if (const auto bytes = r.Slice(from, std::min<std::size_t>(element.length, array.elementLength))) {
            std::copy(bytes->begin(), bytes->end(), to);
        }
    }
    return data;
}

}  // namespace korvandel::fb
