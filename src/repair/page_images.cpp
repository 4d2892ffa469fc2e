/*
 * Builds whole page images from scratch for rebuilt pages and holds the arithmetic those layouts
 * rest on: transactions per inventory page, pages per page inventory page, data page slots per
 * pointer page, and the mapping between data page flags and pointer slot bits. Each builder starts
 * from NewPageImage, which sets the type and either the page number or the checksum constant
 * depending on the version word, then fills its own fields at fixed offsets. IsFirebird12Or13
 * picks the layout throughout. BuildHeaderPage writes its raw fields itself and hands the rest to
 * THeaderPage's setters before copying the bytes back out.
 */
#include "page_images.h"

#include <algorithm>

#include "storage/byte_reader.h"
#include "storage/header_page.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

constexpr std::uint8_t kPointerPageLast = 0x01;
constexpr std::uint8_t kTransactionCommittedByte = 0xFF;  // four transactions, state 3 each

// Data page flags and the pointer page slot bits of Firebird 3 and later.
constexpr std::uint8_t kDataPageFull = 0x02, kDataPageLarge = 0x04, kDataPageSwept = 0x08, kDataPageSecondary = 0x10;
constexpr std::uint8_t kSlotFull = 0x01, kSlotLarge = 0x02, kSlotSwept = 0x04, kSlotSecondary = 0x08, kSlotEmpty = 0x10;

// Header bytes before the bitmap; every bit after them stands for one page.
std::uint32_t PipHeaderBytes(std::uint32_t odsMajorWord) { return IsFirebird12Or13(odsMajorWord) ? 28 : 20; }

void Put32(PageImage& page, std::size_t offset, std::uint32_t v) { PutLE<std::uint32_t>(page, offset, v); }
void Put16(PageImage& page, std::size_t offset, std::uint16_t v) { PutLE<std::uint16_t>(page, offset, v); }

}  // namespace

// Two bits per transaction after a 20-byte header: a 4096-byte page holds (4096 - 20) * 4 = 16304
// transactions.
std::uint32_t TransactionsPerTip(std::uint32_t pageSize) { return (pageSize - 20) * 4; }

// For 4096-byte pages: 32768 - 160 = 32608 pages with a 20-byte header, 32768 - 224 = 32544 with a
// 28-byte one.
std::uint32_t PagesPerPip(std::uint32_t pageSize, std::uint32_t odsMajorWord) {
    return pageSize * 8 - PipHeaderBytes(odsMajorWord) * 8;
}

// The first inventory page is page 1; each later one sits at the last page the previous one
// covers: with 32608 pages per inventory, k = 1 gives page 32607.
std::uint64_t PipPageNumber(std::uint64_t k, std::uint32_t pagesPerPip) { return k == 0 ? 1 : k * pagesPerPip - 1; }

std::uint32_t PointerBitsPerSlot(std::uint32_t odsMajorWord) { return IsFirebird12Or13(odsMajorWord) ? 8 : 2; }

std::uint32_t DataPagesPerPointerPage(std::uint32_t pageSize, std::uint32_t odsMajorWord) {
    // Each slot takes a 32-bit page number plus its bits. For 4096-byte pages, 2 bits give 32512 /
    // 34 = 956 slots; 8 bits give 32512 / 40 = 812, rounded down to 808.
    const std::uint32_t fit = (pageSize - 32) * 8 / (32 + PointerBitsPerSlot(odsMajorWord));
    // Firebird 3 and later keep the slot bits byte-aligned: whole groups of eight slots only.
    return IsFirebird12Or13(odsMajorWord) ? fit & ~7u : fit;
}

// With 2-bit slots only the full and large flags carry over; with 8-bit slots swept and secondary
// carry too, and a page without records also gets the empty bit.
std::uint8_t PointerSlotBits(std::uint8_t flags, std::uint16_t recordCount, std::uint32_t odsMajorWord) {
    std::uint8_t bits = 0;
    if (flags & kDataPageFull) bits |= kSlotFull;
    if (flags & kDataPageLarge) bits |= kSlotLarge;
    if (PointerBitsPerSlot(odsMajorWord) == 8) {
        if (flags & kDataPageSwept) bits |= kSlotSwept;
        if (flags & kDataPageSecondary) bits |= kSlotSecondary;
        if (recordCount == 0) bits |= kSlotEmpty;
    }
    return bits;
}

// The empty bit has no data page flag, so it is dropped; with 2-bit slots swept and secondary are
// lost as well, e.g. flags full plus swept come back as full alone.
std::uint8_t DataPageFlagsOf(std::uint8_t slotBits, std::uint32_t odsMajorWord) {
    std::uint8_t flags = 0;
    if (slotBits & kSlotFull) flags |= kDataPageFull;
    if (slotBits & kSlotLarge) flags |= kDataPageLarge;
    if (PointerBitsPerSlot(odsMajorWord) == 8) {
        if (slotBits & kSlotSwept) flags |= kDataPageSwept;
        if (slotBits & kSlotSecondary) flags |= kDataPageSecondary;
    }
    return flags;
}

// The page is zero-filled. Where the page number is written, the checksum field stays zero;
// otherwise the constant goes in, matching what VerifyPage later accepts for that version.
PageImage NewPageImage(std::uint32_t pageSize, std::uint8_t type, std::uint32_t pageNumber, std::uint32_t odsMajorWord) {
    PageImage page(pageSize, 0);
    page[0] = type;
    if (IsFirebird12Or13(odsMajorWord)) {
        Put32(page, 12, pageNumber);
    } else {
        Put16(page, 2, kPageChecksumConstant);
    }
    return page;
}

PageImage EmptyIndexRootPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                             std::uint16_t relationId) {
    // The relation id goes at 16 and an index count of zero at 18.
    PageImage page = NewPageImage(pageSize, kPageIndexRoot, pageNumber, odsMajorWord);
    Put16(page, 16, relationId);
    Put16(page, 18, 0);
    return page;
}

PageImage CommittedTipPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord, std::uint32_t nextTip,
                           std::uint64_t committed) {
    PageImage page = NewPageImage(pageSize, kPageTransactionInventory, pageNumber, odsMajorWord);
    Put32(page, 16, nextTip);
    const std::size_t states = page.size() - 20;
    // Clamped to what the page's state bytes can hold. With committed = 10, two whole bytes are
    // filled and the third gets (1 << 4) - 1, the committed state for two transactions in its low
    // bits.
    committed = std::min<std::uint64_t>(committed, states * 4);
    std::fill_n(page.begin() + 20, committed / 4, kTransactionCommittedByte);
    // The last byte in part: two bits per transaction, the lowest first.
    if (committed % 4) page[20 + committed / 4] = static_cast<std::uint8_t>((1u << (2 * (committed % 4))) - 1);
    return page;
}

PageImage BuildPointerPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                           std::uint32_t perPage, std::uint16_t relationId, std::uint32_t sequence, std::uint32_t next,
                           const std::vector<PointerSlot>& slots, bool last) {
    PageImage page = NewPageImage(pageSize, kPagePointer, pageNumber, odsMajorWord);
    // The slots and their bits must fit the page whatever the caller found.
    const std::uint32_t bitsPerSlotLimit = PointerBitsPerSlot(odsMajorWord);
    // perPage is capped by the layout formula without the eight-slot rounding, so a larger caller
    // value cannot push the bitmap past the page end.
    perPage = std::min(perPage, static_cast<std::uint32_t>((pageSize - 32) * 8 / (32 + bitsPerSlotLimit)));
    const std::size_t count = std::min<std::size_t>(slots.size(), perPage);
    if (last) page[1] = kPointerPageLast;
    Put32(page, 16, sequence);
    Put32(page, 20, next);
    Put16(page, 24, static_cast<std::uint16_t>(count));
    Put16(page, 26, relationId);
    // The bits begin right after the perPage page-number slots, not after count. With 2-bit slots,
    // slot 5 starts at bit 10: byte bitsStart + 1, shifted left by 2.
    const std::size_t bitsStart = 32 + 4 * static_cast<std::size_t>(perPage);
    const std::uint32_t bitsPerSlot = PointerBitsPerSlot(odsMajorWord);
    for (std::size_t i = 0; i < count; ++i) {
        Put32(page, 32 + 4 * i, slots[i].dataPage);
        // An empty slot keeps page number 0 and all its bits clear.
        if (slots[i].dataPage == 0) continue;
        const std::size_t bit = i * bitsPerSlot;
        const std::size_t at = bitsStart + bit / 8;
        if (at < page.size()) page[at] = static_cast<std::uint8_t>(page[at] | (slots[i].bits << (bit % 8)));
    }
    return page;
}

void SetFirstFreeExtent(std::span<std::uint8_t> page, std::uint32_t bits) {
    constexpr std::size_t kBitmap = 28;
    std::uint32_t extent = bits;
    // A set bit means free, so a byte of 0xFF is eight free pages in a row. The first such byte
    // gives extent byte * 8, e.g. byte 3 gives 24; without one the extent stays at bits, and the
    // loop also stops at the page end.
    for (std::uint32_t byte = 0; byte < bits / 8 && kBitmap + byte < page.size(); ++byte) {
        if (page[kBitmap + byte] == 0xFF) {
            extent = byte * 8;
            break;
        }
    }
    PutLE<std::uint32_t>(page, 20, extent);
}

PageImage BuildPipPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                       std::uint64_t firstPage, std::uint64_t pageCount, const std::function<bool(std::uint64_t)>& inUse,
                       std::uint64_t& usedCount) {
    PageImage page = NewPageImage(pageSize, kPageInventory, pageNumber, odsMajorWord);
    const std::uint32_t header = PipHeaderBytes(odsMajorWord);
    const std::uint32_t bits = PagesPerPip(pageSize, odsMajorWord);
    usedCount = 0;
    std::uint32_t firstFree = bits, used = 0;
    // Every page at or past pageCount, or for which inUse is false, gets its bit set as free. E.g.
    // firstPage 0, pageCount 100 and pages 0 to 49 in use give usedCount 50 and firstFree 50;
    // firstFree stays at bits when no page is free.
    for (std::uint32_t i = 0; i < bits; ++i) {
        const std::uint64_t p = firstPage + i;
        const bool busy = p < pageCount && inUse(p);
        if (busy) {
            ++usedCount;
        } else {
            page[header + i / 8] = static_cast<std::uint8_t>(page[header + i / 8] | (1u << (i % 8)));
            firstFree = std::min(firstFree, i);
        }
        // used ends as the number of this inventory's pages that lie before pageCount, 100 in the
        // example above.
        if (p < pageCount) used = i + 1;
    }
    Put32(page, 16, firstFree);
    if (header == 28) {
        // And how many pages of this inventory the file holds.
        SetFirstFreeExtent(page, bits);
        Put32(page, 24, used);
    }
    return page;
}

bool CanBuildHeaderPage(std::uint16_t odsMajorWord) {
    return odsMajorWord == 10 || odsMajorWord == 0x800B || odsMajorWord == 0x800C || odsMajorWord == 0x800D;
}

PageImage BuildHeaderPage(const HeaderValues& v) {
    constexpr std::size_t kFlags = 42, kEnd = 66;
    constexpr std::uint16_t kForcedWrites = 0x02;
    // Page size, version word, forced writes and the clumplet start are written here as raw
    // fields; the values THeaderPage has setters for are set through it below.
    PageImage page = NewPageImage(v.pageSize, kPageHeader, 0, v.odsMajorWord);
    Put16(page, 16, static_cast<std::uint16_t>(v.pageSize));
    Put16(page, 18, v.odsMajorWord);
    Put16(page, kFlags, kForcedWrites);
    // Where the clumplets begin; the first is the end mark, a zero byte.
    std::uint16_t data = 96;
    if (v.odsMajorWord == 0x800C) data = 132;
    if (v.odsMajorWord == 0x800D) data = 128;
    Put16(page, kEnd, data);
    if (IsFirebird12Or13(v.odsMajorWord)) {
        // x86-64, Linux, gcc: the engine's own, whose layouts every little-endian engine shares.
        page[60] = 1;
        page[61] = 1;
        page[62] = 1;
    } else {
        Put16(page, 64, v.odsMinor);  // the minor version the database was created with
    }
    TBuffer bytes;
    bytes.SetSize(static_cast<std::int64_t>(page.size()));
    std::copy(page.begin(), page.end(), bytes.Data());
    // The raw image is wrapped so the setters place each value at its version's offset;
    // WriteHeader stores them into the buffer that is then copied back out.
    THeaderPage header(std::move(bytes), MakeOds(v.odsMajorWord, v.odsMinor));
    header.SetOdsMinor(v.odsMinor);
    header.SetPagesRelationPage(v.pagesRelationPage);
    header.SetOldestInteresting(v.oldestInteresting);
    header.SetOldestActive(v.oldestActive);
    header.SetOldestSnapshot(v.oldestSnapshot);
    header.SetNextTransactionNumber(v.next);
    header.SetDialect(v.dialect);
    header.WriteHeader();
    return PageImage(header.Data(), header.Data() + header.Size());
}

}  // namespace korvandel
