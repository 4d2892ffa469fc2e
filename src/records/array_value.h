#pragma once
// Arrays as the engine stores them: a blob that begins with a descriptor of the array (its element's type,
// the element length, every dimension's bounds) and goes on with the elements, the last subscript running
// fastest. The descriptor's repeating part (one per dimension) differs by engine: 24 bytes, 32 where a
// 64-bit build kept its pointer in it, 28 in InterBase's own form; the descriptor's length tells which.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace korvandel {

struct FieldDecoding;

struct ArrayBound {
    std::int32_t lower = 1;
    std::int32_t upper = 1;
};

struct ArrayShape {
    int dataType = 0;  // the element's descriptor
    int scale = 0;
    int length = 0;
    int subType = 0;
    std::vector<ArrayBound> bounds;
    std::uint32_t elementLength = 0;  // the stride of the elements
    std::uint32_t dataOffset = 0;     // where the elements begin: the descriptor's length
    std::uint64_t count = 0;          // the number of elements the bounds give

    // The element's descriptor, its value at offset 0.
    TFormatBlobAnc ElementDescriptor() const;
    // The declaration of the dimensions: "[1:4]", "[0:2,1:3]".
    std::string DimensionsText() const;
};

// The shape of a stored array. Nothing, with the reason in problem, when the descriptor is not one
// (a version, a dimension count or a length out of range) or the elements it announces are not all there.
std::optional<ArrayShape> ReadArrayShape(std::span<const std::uint8_t> stored, std::string* problem = nullptr);

// The elements' machine texts, nested per dimension: numbers as they are, texts between double quotes
// with '"', '\' and control characters escaped, bytes that are no UTF-8 text as 0x and hex.
std::string ArrayText(const ArrayShape& shape, std::span<const std::uint8_t> stored, const FieldDecoding& decoding);

}  // namespace korvandel
