#pragma once
// DECFLOAT values as Firebird 4 and later store them: IEEE 754 decimal64 (DECFLOAT(16)) and decimal128
// (DECFLOAT(34)) in the densely packed decimal encoding, the least significant byte first.
#include <cstdint>
#include <span>
#include <string>

namespace korvandel {

// The value in the engine's own text for it, the scientific notation of decimal arithmetic: "123.45",
// "-0.000001", "1.5E+3", "1E-7", "Infinity", "NaN", "sNaN". bytes must hold
// 8 bytes (decimal64) or 16 (decimal128); any other length gives an empty text.
std::string DecimalFloatText(std::span<const std::uint8_t> bytes);

}  // namespace korvandel
