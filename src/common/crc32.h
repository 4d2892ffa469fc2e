#pragma once
#include <cstdint>
#include <span>

namespace korvandel {

// The CRC-32 of zlib and PNG (polynomial 0xEDB88320); seed carries an earlier CRC to continue it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed = 0);

}  // namespace korvandel
