/*
 * Classifies a record segment's header by the flag word at byte 10 and the on-disk version, and
 * keeps a copy of as many header bytes as that kind has. Classify chooses a HeaderKind, and
 * LayoutOf maps it to a header length, to where the high part of the transaction number sits and
 * how wide it is, and to whether a fragment pointer follows. The accessors read fixed offsets from
 * the copied bytes through that layout. Unclassified and Blob headers give zero for the
 * transaction, back pointer and format number.
 */
#include "record_header.h"

#include <algorithm>

#include "storage/byte_reader.h"
#include "storage/ods.h"

namespace korvandel {

namespace {

bool IsFirebirdLongOds(OdsVersion ods) { return ods == ODS_FB_12_0 || ods == ODS_FB_13_0 || ods == ODS_FB_13_1; }
bool IsInterBaseLongOds(OdsVersion ods) { return ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0; }

struct KindLayout {
    std::size_t length;
    std::size_t transactionHigh;  // 0: none
    std::size_t transactionHighWidth;
    bool fragmentPointer;
};

const KindLayout& LayoutOf(HeaderKind kind) {
    // Indexed by the HeaderKind value, so the rows must stay in the enum's order. There is no
    // range check, and kinds come only from Classify.
    static constexpr KindLayout kLayouts[] = {
        {0, 0, 0, false},   // unclassified
        {13, 0, 0, false},  // primary
        {16, 14, 2, false}, {14, 13, 1, false},  // primary, long
        {13, 0, 0, false},                       // fragment
        {16, 14, 2, false}, {14, 13, 1, false},  // fragment, long
        {22, 0, 0, true},                        // incomplete
        {22, 14, 2, true},  {22, 13, 1, true},   // incomplete, long
        {28, 0, 0, false},                       // blob
    };
    return kLayouts[static_cast<int>(kind)];
}

// The blob flag overrides the others, then incomplete, then fragment. On a version in neither long
// list, a long incomplete header falls back to plain Incomplete, while a long fragment or long
// primary header becomes Unclassified.
HeaderKind Classify(std::uint16_t flags, OdsVersion ods) {
    const bool longTx = flags & kRecordLongTransaction;
    const bool firebird = IsFirebirdLongOds(ods);
    const bool interbase = IsInterBaseLongOds(ods);
    if (flags & kRecordBlob) return HeaderKind::Blob;
    if (flags & kRecordIncomplete) {
        if (longTx && firebird) return HeaderKind::IncompleteLongFirebird;
        if (longTx && interbase) return HeaderKind::IncompleteLongInterBase;
        return HeaderKind::Incomplete;
    }
    if (flags & kRecordFragment) {
        if (!longTx) return HeaderKind::Fragment;
        if (firebird) return HeaderKind::FragmentLongFirebird;
        if (interbase) return HeaderKind::FragmentLongInterBase;
        return HeaderKind::Unclassified;
    }
    if (!longTx) return HeaderKind::Primary;
    if (firebird) return HeaderKind::PrimaryLongFirebird;
    if (interbase) return HeaderKind::PrimaryLongInterBase;
    return HeaderKind::Unclassified;
}

}  // namespace

TRecordHeader::TRecordHeader(std::span<const std::uint8_t> segment, OdsVersion ods) : ods_(ods) {
    const ByteReader r(segment);
    // A segment too short for the flag word reads as flags 0 and is classified Primary. The copy
    // is bounded by the segment's size, so a short segment fills only part of bytes_.
    flags_ = r.AtOr<std::uint16_t>(10, 0);
    kind_ = Classify(flags_, ods);
    const std::size_t n = std::min(LayoutOf(kind_).length, segment.size());
    std::copy(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(n), bytes_.begin());
}

bool TRecordHeader::HasFlag(int flagNumber) const {
    // Flags are numbered from 1: flag 1 is bit 0, and numbers outside 1 to 16 are false.
    if (flagNumber < 1 || flagNumber > 16) return false;
    return (flags_ >> (flagNumber - 1)) & 1u;
}

std::size_t TRecordHeader::HeaderLength() const { return LayoutOf(kind_).length; }

bool TRecordHeader::IsRecordStart() const {
    switch (kind_) {
        case HeaderKind::Primary:
        case HeaderKind::PrimaryLongFirebird:
        case HeaderKind::PrimaryLongInterBase:
        case HeaderKind::Incomplete:
        case HeaderKind::IncompleteLongFirebird:
        case HeaderKind::IncompleteLongInterBase: return true;
        default: return false;
    }
}

bool TRecordHeader::IsFragmentKind() const {
    return kind_ == HeaderKind::Fragment || kind_ == HeaderKind::FragmentLongFirebird ||
           kind_ == HeaderKind::FragmentLongInterBase;
}

std::uint64_t TRecordHeader::TransactionNumber() const {
    if (kind_ == HeaderKind::Unclassified || kind_ == HeaderKind::Blob) return 0;
    // The low 32 bits sit at byte 0. The high part is 16 bits at 14 or 8 bits at 13, by layout.
    // For example, a low word of 5 with a high byte of 1 gives 4294967301.
    std::uint64_t value = DecodeLE<std::uint32_t>(bytes_.data());
    const KindLayout& l = LayoutOf(kind_);
    if (l.transactionHighWidth == 2) value |= static_cast<std::uint64_t>(DecodeLE<std::uint16_t>(bytes_.data() + l.transactionHigh)) << 32;
    if (l.transactionHighWidth == 1) value |= static_cast<std::uint64_t>(bytes_[l.transactionHigh]) << 32;
    return value;
}

std::uint32_t TRecordHeader::BackPage() const {
    return kind_ == HeaderKind::Unclassified || kind_ == HeaderKind::Blob ? 0 : DecodeLE<std::uint32_t>(bytes_.data() + 4);
}

std::uint16_t TRecordHeader::BackLine() const {
    return kind_ == HeaderKind::Unclassified || kind_ == HeaderKind::Blob ? 0 : DecodeLE<std::uint16_t>(bytes_.data() + 8);
}

std::uint8_t TRecordHeader::FormatNumber() const {
    return kind_ == HeaderKind::Unclassified || kind_ == HeaderKind::Blob ? 0 : bytes_[12];
}

void TRecordHeader::SetFormatNumber(std::uint8_t format) {
    // On Unclassified or Blob headers this does nothing, matching FormatNumber's zero.
    if (kind_ != HeaderKind::Unclassified && kind_ != HeaderKind::Blob) bytes_[12] = format;
}

std::uint32_t TRecordHeader::FragmentPage(std::uint32_t fallback) const {
    // Only the three incomplete kinds carry a page at 16 and a line at 20. Every other kind
    // returns the caller's fallback.
    return LayoutOf(kind_).fragmentPointer ? DecodeLE<std::uint32_t>(bytes_.data() + 16) : fallback;
}

std::uint16_t TRecordHeader::FragmentLine(std::uint16_t fallback) const {
    return LayoutOf(kind_).fragmentPointer ? DecodeLE<std::uint16_t>(bytes_.data() + 20) : fallback;
}

// An Unclassified header has length 0, so it writes nothing and returns true.
bool TRecordHeader::WriteTo(std::span<std::uint8_t> out) const {
    const std::size_t n = HeaderLength();
    if (out.size() < n) return false;
    std::copy(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n), out.begin());
    return true;
}

// Needs only the flags. A header without the long flag gives 13, a long one on the Firebird
// versions gives 16, and any other long one gives 14, including versions in neither list. These
// are the fragment layouts' lengths.
std::size_t LastFragmentDataOffset(std::uint16_t flags, OdsVersion ods) {
    if (!(flags & kRecordLongTransaction)) return 13;
    return IsFirebirdLongOds(ods) ? 16 : 14;
}

}  // namespace korvandel
