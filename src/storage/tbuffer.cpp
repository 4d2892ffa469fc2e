/*
 * Keeps a byte block and a position that always stays within 0..Size(): SetSize pulls the position
 * back when the block shrinks, SetPosition clamps, Read copies only up to the end, and Write grows
 * the block through SetSize before copying.
 */
#include "tbuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace korvandel {

void TBuffer::SetSize(std::int64_t size) {
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("buffer size out of range: " + std::to_string(size));
    }
    bytes_.resize(static_cast<std::size_t>(size));
    if (position_ > Size()) position_ = Size();
}

void TBuffer::SetPosition(std::int64_t position) {
    position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, Size()));
}

std::int32_t TBuffer::Read(void* destination, std::int32_t count) {
    if (count <= 0) return 0;
    const std::int32_t n = std::min(count, Size() - position_);
    if (n > 0) std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

void TBuffer::Write(const void* source, std::int32_t count) {
    if (count <= 0) return;
    // Summed in 64 bits so that a write running past INT32_MAX reaches SetSize's range check and
    // throws instead of wrapping.
    const std::int64_t end = static_cast<std::int64_t>(position_) + count;
    if (end > Size()) SetSize(end);
    std::memcpy(bytes_.data() + position_, source, static_cast<std::size_t>(count));
    position_ = static_cast<std::int32_t>(end);
}

}  // namespace korvandel
