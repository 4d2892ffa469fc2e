#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "common/ods_version.h"

namespace korvandel {

// Record flag bits of the record header.
constexpr std::uint16_t kRecordDeleted = 0x0001;
constexpr std::uint16_t kRecordOldVersion = 0x0002;
constexpr std::uint16_t kRecordFragment = 0x0004;
constexpr std::uint16_t kRecordIncomplete = 0x0008;
constexpr std::uint16_t kRecordBlob = 0x0010;
constexpr std::uint16_t kRecordDelta = 0x0020;  // the back version is stored as differences against this one
constexpr std::uint16_t kRecordNotExtracted = 0x0080;
constexpr std::uint16_t kRecordSkipped = 0x0100;
constexpr std::uint16_t kRecordLongTransaction = 0x0400;
constexpr std::uint16_t kRecordNotPacked = 0x0800;

// The header kinds a segment can have.
enum class HeaderKind : int {
    Unclassified = 0,
    Primary = 1,
    PrimaryLongFirebird = 2,
    PrimaryLongInterBase = 3,
    Fragment = 4,
    FragmentLongFirebird = 5,
    FragmentLongInterBase = 6,
    Incomplete = 7,
    IncompleteLongFirebird = 8,
    IncompleteLongInterBase = 9,
    Blob = 10,
};

// The header at the start of every segment on a data page: classified by its flags and the ODS, with a
// copy of its bytes.
class TRecordHeader {
public:
    static constexpr std::size_t kMaxLength = 28;

    // Reads the flags at offset 10 and then the kind's header bytes; bytes beyond a short segment read
    // as zero.
    TRecordHeader(std::span<const std::uint8_t> segment, OdsVersion ods);

    HeaderKind Kind() const { return kind_; }
    std::uint16_t Flags() const { return flags_; }
    // Flag number n tests the bit 2^(n-1).
    bool HasFlag(int flagNumber) const;
    std::size_t HeaderLength() const;
    std::uint64_t TransactionNumber() const;
    std::uint32_t BackPage() const;
    std::uint16_t BackLine() const;
    std::uint8_t FormatNumber() const;
    void SetFormatNumber(std::uint8_t format);
    std::uint32_t FragmentPage(std::uint32_t fallback = 0) const;
    std::uint16_t FragmentLine(std::uint16_t fallback = 0) const;
    bool IsRecordStart() const;
    bool IsNotRecordStart() const { return !IsRecordStart(); }
    bool IsBlob() const { return kind_ == HeaderKind::Blob; }
    bool IsFragmentKind() const;
    OdsVersion Ods() const { return ods_; }
    // Writes the kind's header bytes at the start of out (nothing for kind 0); false when out is short.
    bool WriteTo(std::span<std::uint8_t> out) const;
    std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), HeaderLength()}; }

private:
    OdsVersion ods_;
    HeaderKind kind_ = HeaderKind::Unclassified;
    std::uint16_t flags_ = 0;
    std::array<std::uint8_t, kMaxLength> bytes_{};
};

// Where a record's data follows its header in a fragment: 13, or 16/14 with a long transaction number.
std::size_t LastFragmentDataOffset(std::uint16_t flags, OdsVersion ods);

}  // namespace korvandel
