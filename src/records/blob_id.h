#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvandel {

// A blob id as a record stores it: the relation id in bytes 0-1, a reserved byte, and a 40-bit record
// number whose bits 32-39 sit in byte 3 and whose low 32 bits fill bytes 4-7. Reading byte 3 with the
// number keeps the blobs of relations past four billion record numbers.
struct BlobId {
    std::int32_t relationId = 0;
    std::uint64_t recordNumber = 0;
    std::array<std::uint8_t, 8> raw{};

    static BlobId FromBytes(std::span<const std::uint8_t> bytes);
    static BlobId FromRaw(const std::array<std::uint8_t, 8>& bytes) { return FromBytes(bytes); }
    bool IsNull() const { return relationId == 0 && recordNumber == 0; }
    // A relation id no relation can have: above the signed 16-bit range.
    bool IsUnbound() const { return relationId > 32767; }
    // "relation:record", as the messages name a blob.
    std::string Text() const { return std::to_string(relationId) + ":" + std::to_string(recordNumber); }
};

}  // namespace korvandel
