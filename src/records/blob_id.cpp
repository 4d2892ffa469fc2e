/*
 * Decodes a blob id from up to eight stored bytes, missing ones read as zero; the record number
 * sets byte 3 above little-endian bytes 4-7.
 */
#include "blob_id.h"

#include <algorithm>

#include "storage/byte_reader.h"

namespace korvandel {

BlobId BlobId::FromBytes(std::span<const std::uint8_t> bytes) {
    BlobId id;
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 8), id.raw.begin());
    id.relationId = DecodeLE<std::uint16_t>(id.raw.data());
    id.recordNumber = (static_cast<std::uint64_t>(id.raw[3]) << 32) | DecodeLE<std::uint32_t>(id.raw.data() + 4);
    return id;
}

}  // namespace korvandel
