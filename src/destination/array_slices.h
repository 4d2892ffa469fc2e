#pragma once
// What the client's put-slice call takes to make an array: the slice description (SDL) of the whole
// array, naming its table and column, and the elements in the form that description gives them.
#include <cstdint>
#include <string>
#include <vector>

#include "records/parameter_sink.h"

namespace korvandel::fb {

// The element as the slice describes it, and its bytes there.
struct SliceElement {
    std::vector<std::uint8_t> sdl;  // the element's part of the description
    std::uint32_t length = 0;       // the bytes of one element in the slice
};
// Nothing (a length of 0) for an element type no slice can carry.
SliceElement DescribeElement(const ArraySlice& array);

// The whole description: the element, the table and column, a loop per dimension over its bounds.
std::vector<std::uint8_t> SliceDescription(const ArraySlice& array, const SliceElement& element, const std::string& table,
                                           const std::string& column);

// The elements as the description gives them: a VARCHAR element (stored as its length and bytes) goes
// as the bytes with a terminating zero; every other element as stored.
std::vector<std::uint8_t> SliceData(const ArraySlice& array, const SliceElement& element);

}  // namespace korvandel::fb
