#pragma once
// The one little-endian codec for every on-disk integer. Reads are bounds-checked against the bytes
// that are actually there: a read that would run past the end reports failure instead of reading on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace korvandel {

template <class T>
concept DiskInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Decodes a little-endian T from exactly sizeof(T) bytes; the caller has checked the range.
template <DiskInteger T>
constexpr T DecodeLE(const std::uint8_t* p) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(value);
}

template <DiskInteger T>
constexpr void EncodeLE(std::uint8_t* p, T v) {
    using U = std::make_unsigned_t<T>;
    const U value = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class ByteReader {
public:
    constexpr ByteReader() = default;
    constexpr explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    constexpr std::size_t Size() const { return bytes_.size(); }
    constexpr bool Has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    // Random access at a fixed offset.
    template <DiskInteger T>
    constexpr std::optional<T> At(std::size_t offset) const {
        if (!Has(offset, sizeof(T))) return std::nullopt;
        return DecodeLE<T>(bytes_.data() + offset);
    }
    // Random access with a fallback for the bytes that are missing.
    template <DiskInteger T>
    constexpr T AtOr(std::size_t offset, T fallback) const {
        return At<T>(offset).value_or(fallback);
    }
    constexpr std::optional<std::span<const std::uint8_t>> Slice(std::size_t offset, std::size_t count) const {
        if (!Has(offset, count)) return std::nullopt;
        return bytes_.subspan(offset, count);
    }

    // Sequential access: a short read leaves the position where it was and marks the reader failed.
    template <DiskInteger T>
    constexpr bool Read(T& out) {
        const auto v = At<T>(pos_);
        if (!v) {
            failed_ = true;
            return false;
        }
        out = *v;
        pos_ += sizeof(T);
        return true;
    }
    constexpr bool Skip(std::size_t count) {
        if (!Has(pos_, count)) {
            failed_ = true;
            return false;
        }
        pos_ += count;
        return true;
    }
    constexpr bool Seek(std::size_t offset) {
        if (offset > bytes_.size()) {
            failed_ = true;
            return false;
        }
        pos_ = offset;
        return true;
    }
    constexpr std::size_t Position() const { return pos_; }
    constexpr bool Failed() const { return failed_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Writes v little-endian at offset; false (and nothing written) when it does not fit.
template <DiskInteger T>
constexpr bool PutLE(std::span<std::uint8_t> bytes, std::size_t offset, T v) {
    if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
    EncodeLE<T>(bytes.data() + offset, v);
    return true;
}

}  // namespace korvandel
