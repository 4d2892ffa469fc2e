/*
 * Builds the bytes of the records target's generated databases: record headers laid out by flags
 * and ODS, run-length stored data with clean and damaged control sequences, difference strings,
 * and header and data pages. StoredDataMaker takes every choice from the caller's generator, so
 * its output depends only on that generator and the order of calls. DataPageBuilder keeps placed
 * segments apart from the slot directory, so a slot changed after Add still leaves each segment
 * where Add put it.
 */
#include "record_pages.h"

#include <algorithm>
#include <array>

#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel::fuzz {

namespace {

// The high part of a long transaction number goes in a 16-bit word at offset 14 for the first list
// and in one byte at offset 13 for the second.
bool LongFirebird(OdsVersion ods) { return ods == ODS_FB_12_0 || ods == ODS_FB_13_0 || ods == ODS_FB_13_1; }
bool LongInterBase(OdsVersion ods) { return ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0; }

constexpr std::uint16_t kIncomplete = 0x08;
constexpr std::uint16_t kBlob = 0x10;
constexpr std::uint16_t kLongTransaction = 0x400;

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

void AppendU16(Bytes& out, std::uint16_t v) { Append(out, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }

void AppendU32(Bytes& out, std::uint32_t v) {
    AppendU16(out, static_cast<std::uint16_t>(v));
    AppendU16(out, static_cast<std::uint16_t>(v >> 16));
}

// One count byte, then n data bytes; Encode keeps n within 1..127, since a count byte of 128 or
// more would read as a run.
void AppendLiteral(Bytes& out, const Bytes& data, std::size_t from, std::size_t n) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
               data.begin() + static_cast<std::ptrdiff_t>(from + n));
}

}  // namespace

// Checked in order: a blob header is 28 bytes whatever else is set, and an incomplete one is 22,
// so a long high part still fits before the fragment pointer at 16; then 13, 16 or 14. A long flag
// under an ODS in neither list keeps 13.
std::size_t DataOffset(std::uint16_t flags, OdsVersion ods) {
    if (flags & kBlob) return 28;
    if (flags & kIncomplete) return 22;
    if (!(flags & kLongTransaction)) return 13;
    if (LongFirebird(ods)) return 16;
    return LongInterBase(ods) ? 14 : 13;
}

// Starts from zeros, so fields a layout lacks stay zero, and only the low 32 bits of the
// transaction go at 0. Example: kIncomplete with kLongTransaction under the first list gives 22
// bytes, with the high word at 14, the fragment page at 16 and the line at 20.
Bytes RecordHeaderBytes(const HeaderFields& h, OdsVersion ods) {
    Bytes b(DataOffset(h.flags, ods), 0);
    PutU32(b, 0, static_cast<std::uint32_t>(h.transaction));
    PutU32(b, 4, h.backPage);
    PutU16(b, 8, h.backLine);
    PutU16(b, 10, h.flags);
    b[12] = h.format;
    if (h.flags & kIncomplete) {
        PutU32(b, 16, h.fragmentPage);
        PutU16(b, 20, h.fragmentLine);
    }
    // A blob gets no high part even with the long flag set.
    if ((h.flags & kLongTransaction) && !(h.flags & kBlob)) {
        const auto high = static_cast<std::uint16_t>(h.transaction >> 32);
        if (LongFirebird(ods)) PutU16(b, 14, high);
        if (LongInterBase(ods)) b[13] = static_cast<std::uint8_t>(high);
    }
    return b;
}

Bytes HeaderPage(std::uint32_t pageSize, OdsVersion ods) {
    Bytes b(pageSize, 0);
    b[0] = kPageHeader;
    PutU16(b, 2, kPageChecksumConstant);
    PutU16(b, 16, static_cast<std::uint16_t>(pageSize));
    PutU16(b, 18, static_cast<std::uint16_t>(OdsMajor(ods)));
    return b;
}

Bytes StoredDataMaker::DataImage(std::size_t length) {
    Bytes data;
    while (data.size() < length) {
        const std::size_t n = std::min(length - data.size(), 1 + Pick(Pick(4) == 0 ? 400 : 40));
        if (Pick(2) == 0) {
            data.insert(data.end(), n, static_cast<std::uint8_t>(Pick(3) == 0 ? 0x20 : rng_()));
        } else {
            for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(rng_()));
        }
    }
    return data;
}

// Runs of three or more equal bytes get a run form, and anything shorter gets a literal. Example:
// "ABCCCD" gives a literal "AB", a run of three 'C', then a literal "D".
Bytes StoredDataMaker::Encode(const Bytes& data) {
    Bytes out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i]) ++run;
        if (run < 3) {
            // A literal stops where the next run of three starts, or at 127 bytes.
            std::size_t n = 0;
            while (i + n < data.size() && n < 127) {
                if (i + n + 2 < data.size() && data[i + n] == data[i + n + 1] && data[i + n] == data[i + n + 2]) break;
                ++n;
            }
            AppendLiteral(out, data, i, std::max<std::size_t>(n, 1));
            i += std::max<std::size_t>(n, 1);
            continue;
        }
        // Drawn per run: 0xFF with a 16-bit count, 0xFE with a 32-bit count, and otherwise a
        // negative one-byte count, as also for 0xFF when the run is over 0xFFFF.
        const std::size_t form = Pick(4);
        if (form == 1 && run <= 0xFFFF) {
            Append(out, {0xFF});
            AppendU16(out, static_cast<std::uint16_t>(run));
        } else if (form == 2) {
            Append(out, {0xFE});
            AppendU32(out, static_cast<std::uint32_t>(run));
        } else {
            // A short run holds at most 128, and the rest is coded on later passes: 200 equal
            // bytes give -128, then a run of 72.
            run = std::min<std::size_t>(run, 128);
            out.push_back(static_cast<std::uint8_t>(-static_cast<int>(run)));
        }
        out.push_back(data[i]);
        i += run;
    }
    return out;
}

Bytes StoredDataMaker::DamagedControl() {
    static constexpr std::array<std::uint32_t, 8> kCounts32 = {0, 1, 0xFFFF, 0x10000, 0x10001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    static constexpr std::array<std::uint16_t, 5> kCounts16 = {0, 1, 3, 0x8000, 0xFFFF};
    Bytes out;
    switch (Pick(9)) {
        case 0: {  // a literal run that announces more than follows
            const auto n = static_cast<std::uint8_t>(1 + Pick(127));
            out.push_back(n);
            for (std::size_t k = Pick(n); k > 0; --k) out.push_back(static_cast<std::uint8_t>(rng_()));
            break;
        }
        case 1: out.push_back(0); break;
        case 2:
            Append(out, {0xFF});
            AppendU16(out, kCounts16[Pick(kCounts16.size())]);
            out.push_back(static_cast<std::uint8_t>(rng_()));
            break;
        case 3:
            Append(out, {0xFE});
            AppendU32(out, kCounts32[Pick(kCounts32.size())]);
            out.push_back(static_cast<std::uint8_t>(rng_()));
            break;
        case 4: Append(out, {0xFF, static_cast<std::uint8_t>(rng_())}); break;  // the count cut short
        case 5: Append(out, {0xFE, 0xFF, 0xFF, 0xFF}); break;
        case 6: out.push_back(static_cast<std::uint8_t>(0x80 + Pick(126))); break;  // -128..-3 without its value
        case 7: Append(out, {0x80, static_cast<std::uint8_t>(rng_())}); break;
        default: Append(out, {static_cast<std::uint8_t>(0x80 + Pick(126)), static_cast<std::uint8_t>(rng_())}); break;
    }
    return out;
}

// A negative byte skips n base bytes, and a positive one is followed by n new bytes. n never
// passes the end of the base, and the walk stops there or, one time in eight, sooner. resultLength
// is the number of base bytes covered.
Bytes StoredDataMaker::Differences(std::size_t baseLength, bool damaged, std::size_t& resultLength) {
    Bytes out;
    std::size_t p = 0;
    while (p < baseLength && Pick(8) != 0) {
        const std::size_t left = baseLength - p;
        const std::size_t n = 1 + Pick(std::min<std::size_t>(left, 127));
        if (Pick(2) == 0) {
            out.push_back(static_cast<std::uint8_t>(-static_cast<int>(n)));
        } else {
            out.push_back(static_cast<std::uint8_t>(n));
            for (std::size_t k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(rng_()));
        }
        p += n;
    }
    resultLength = p;
    if (damaged) {
        switch (Pick(3)) {
            case 0: out.push_back(0x80); break;  // a skip of 128 past the base
            case 1: Append(out, {0x7F, 1, 2, 3}); break;  // a copy cut short
            default:
                // A copy one byte longer than what the base has left, while fewer than 127 remain:
                // a base of 10 at p 6 gives 5 bytes against 4.
                out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(127, baseLength - p + 1)));
                out.insert(out.end(), std::min<std::size_t>(127, baseLength - p + 1), 0x41);
                break;
        }
    }
    return out;
}

DataPageBuilder::DataPageBuilder(std::uint32_t pageSize, std::uint32_t sequence, std::uint16_t relation)
    : pageSize_(pageSize), sequence_(sequence), relation_(relation), top_(pageSize) {}

// directoryEnd counts the new slot, and the offset is rounded down to a multiple of 4. An empty
// segment, or one that would reach into the directory, gets slot (0, 0) and is not placed, but it
// still takes a number, so slot numbers follow Add calls. Example: page 1024, first segment 37
// bytes: 987 rounds to 984.
std::uint16_t DataPageBuilder::Add(const Bytes& segment) {
    const std::size_t directoryEnd = 24 + 4 * (slots_.size() + 1);
    const std::size_t offset = top_ >= segment.size() ? (top_ - segment.size()) & ~std::size_t{3} : 0;
    if (segment.empty() || offset < directoryEnd) {
        slots_.emplace_back(0, 0);
        return static_cast<std::uint16_t>(slots_.size() - 1);
    }
    slots_.emplace_back(static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(segment.size()));
    placed_.emplace_back(offset, segment);
    top_ = offset;
    return static_cast<std::uint16_t>(slots_.size() - 1);
}

void DataPageBuilder::SetSlot(std::size_t slot, std::uint16_t offset, std::uint16_t length) {
    if (slot < slots_.size()) slots_[slot] = {offset, length};
}

Bytes DataPageBuilder::Page() const {
    Bytes b(pageSize_, 0);
    b[0] = kPageData;
    PutU16(b, 2, kPageChecksumConstant);
    PutU32(b, 16, sequence_);
    PutU16(b, 20, relation_);
    // The count is the SetSlotCount value when one was set, otherwise the number of slots added.
    PutU16(b, 22, countOverride_ >= 0 ? static_cast<std::uint16_t>(countOverride_) : static_cast<std::uint16_t>(slots_.size()));
    // Segments where Add placed them, whatever the directory says now: a damaged slot points elsewhere.
    for (const auto& [offset, s] : placed_) std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        PutU16(b, 24 + 4 * i, slots_[i].first);
        PutU16(b, 26 + 4 * i, slots_[i].second);
    }
    return b;
}

}  // namespace korvandel::fuzz
