#pragma once
#include <cstdint>

namespace korvandel {

// The ODS major word exactly as stored (with Firebird's 0x8000 flag) in the high 32 bits and the
// minor word in the low 32 bits; 0 means "not decided yet".
using OdsVersion = std::int64_t;

constexpr OdsVersion MakeOds(std::uint32_t major, std::uint32_t minor) {
    return static_cast<OdsVersion>((static_cast<std::uint64_t>(major) << 32) | minor);
}
constexpr std::uint32_t OdsMajor(OdsVersion v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32); }
constexpr std::uint32_t OdsMinor(OdsVersion v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu); }

}  // namespace korvandel
