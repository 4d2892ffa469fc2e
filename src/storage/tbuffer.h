#pragma once
#include <cstdint>
#include <span>
#include <memory>
#include <utility>
#include <vector>

namespace korvandel {

// Leaves new elements uninitialised on resize: a buffer is always filled right after it grows (a page
// read, a record expanded), and zeroing it first would write every byte twice.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ByteVector = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// An owned, resizable byte block with a position: the base of every page object and record image.
class TBuffer {
public:
    TBuffer() = default;
    virtual ~TBuffer() = default;
    TBuffer(const TBuffer&) = default;
    TBuffer& operator=(const TBuffer&) = default;
    TBuffer(TBuffer&&) noexcept = default;
    TBuffer& operator=(TBuffer&&) noexcept = default;

    std::int32_t Size() const { return static_cast<std::int32_t>(bytes_.size()); }
    // Grows or shrinks the block; a size outside 0..INT32_MAX throws std::length_error.
    void SetSize(std::int64_t size);

    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::span<std::uint8_t> Bytes() { return bytes_; }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    std::int32_t Position() const { return position_; }
    // Clamped to 0..Size().
    void SetPosition(std::int64_t position);

    // Sequential access through the position. Read copies what is there (up to count) and returns the
    // bytes copied; Write grows the block when it runs past the end.
    std::int32_t Read(void* destination, std::int32_t count);
    void Write(const void* source, std::int32_t count);

private:
    ByteVector bytes_;
    std::int32_t position_ = 0;
};

}  // namespace korvandel
