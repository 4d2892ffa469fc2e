/*
 * Expands and builds the run-length encoding of record data, and applies difference strings to a
 * base image. ExpandedLength and ExpandInto share one walk over the control bytes, so a caller can
 * size a buffer with the first and fill it with the second. ExpandRecordData does both on the tail
 * of a vector. CompressRecordData emits only literal runs and short repeat runs, and that same
 * walk reads them back to the same bytes.
 */
#include "compression.h"

#include <algorithm>
#include <cstring>

#include "storage/byte_reader.h"

namespace korvandel {

ExpandOutcome ExpandRecordData(std::span<const std::uint8_t> stored, std::vector<std::uint8_t>& out, std::size_t limit) {
    // Only the room left before the limit is used. With 100 bytes already in out and the default
    // limit of 65536, at most 65436 bytes are appended; when out is already at or past the limit,
    // nothing is.
    const std::size_t room = out.size() < limit ? limit - out.size() : 0;
    const std::size_t start = out.size();
    out.resize(start + ExpandedLength(stored, room));
    return ExpandInto(stored, std::span<std::uint8_t>(out).subspan(start));
}

namespace {

// Walks the control bytes once; emit(literalSource, count) or emit(nullptr, count, value) receives each
// run until the output would pass limit. The same walk serves measuring and filling, so the two can
// never disagree.
template <class Emit>
ExpandOutcome WalkRuns(std::span<const std::uint8_t> stored, std::size_t limit, Emit&& emit) {
    ExpandOutcome outcome;
    std::size_t produced = 0;
    std::size_t pos = 0;
    const std::size_t size = stored.size();
    const std::uint8_t* bytes = stored.data();
    while (pos < size) {
        // Read as signed: 1 to 127 starts a literal of that many bytes and 0 is skipped. -1 and -2
        // start a repeat whose count follows in 2 or 4 little-endian bytes, and any other negative
        // byte repeats the next byte -control times, so FB 41 gives five 41s.
        const auto control = static_cast<std::int8_t>(bytes[pos++]);
        std::size_t count = 0;
        const std::uint8_t* literal = nullptr;
        std::uint8_t value = 0;
        if (control > 0) {
            count = static_cast<std::size_t>(control);
            // A literal longer than what is left is cut to the remaining bytes, emitted, and then
            // ends the walk.
            if (count > size - pos) {
                count = size - pos;
                outcome.truncatedLiteral = true;
            }
            literal = bytes + pos;
            pos += count;
        } else if (control == 0) {
            continue;
        } else if (control == -1 || control == -2) {
            const std::size_t width = control == -1 ? 2 : 4;
            if (size - pos < width + 1) break;  // a run cut short by the end of the record gives nothing
            const std::uint64_t n = width == 2 ? DecodeLE<std::uint16_t>(bytes + pos) : DecodeLE<std::uint32_t>(bytes + pos);
            value = bytes[pos + width];
            pos += width + 1;
            // Capping at limit + 1 keeps a huge stored count from being used as it is, while still
            // exceeding the room left, so the check below cuts it and flags the limit.
            count = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit + 1));
        } else {
            // A short repeat whose value byte is missing ends the walk with nothing emitted for
            // it.
            if (pos >= size) break;
            count = static_cast<std::size_t>(-control);
            value = bytes[pos++];
        }
        // produced never passes limit, so this subtraction can not wrap; a run that exactly fills
        // the room is not flagged.
        if (count > limit - produced) {
            count = limit - produced;
            outcome.limitReached = true;
        }
        emit(produced, literal, count, value);
        produced += count;
        if (outcome.limitReached || outcome.truncatedLiteral) break;
    }
    return outcome;
}

}  // namespace

std::size_t ExpandedLength(std::span<const std::uint8_t> stored, std::size_t limit) {
    std::size_t length = 0;
    // Runs are emitted in output order, so the end of the last one is the total length; with no
    // runs it stays 0.
    WalkRuns(stored, limit, [&](std::size_t at, const std::uint8_t*, std::size_t count, std::uint8_t) { length = at + count; });
    return length;
}

ExpandOutcome ExpandInto(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out) {
    std::uint8_t* target = out.data();
    return WalkRuns(stored, out.size(), [&](std::size_t at, const std::uint8_t* literal, std::size_t count, std::uint8_t value) {
        if (count == 0) return;  // an empty data image has no buffer, and memcpy may not be given none
        if (literal) {
            std::memcpy(target + at, literal, count);
        } else {
            std::memset(target + at, value, count);
        }
    });
}

std::vector<std::uint8_t> CompressRecordData(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> pending;
    const auto flushLiteral = [&] {
        if (pending.empty()) return;
        out.push_back(static_cast<std::uint8_t>(pending.size()));
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    };
    std::size_t i = 0;
    while (i < data.size()) {
        pending.push_back(data[i++]);
        const std::size_t n = pending.size();
        // Three equal bytes in a row become a repeat run. A minimum of three also keeps the
        // control byte away from -1 and -2, which expansion reads as long repeats.
        if (n >= 3 && pending[n - 1] == pending[n - 2] && pending[n - 2] == pending[n - 3]) {
            const std::uint8_t value = pending[n - 1];
            pending.resize(n - 3);
            // When the repeat makes up all of pending, a 0 control byte, which expansion skips,
            // goes out in place of a literal: bytes 41 41 41 41 42 encode as 00 FC 41 01 42.
            if (pending.empty()) {
                out.push_back(0);
            } else {
                flushLiteral();
            }
            std::size_t run = 3;
            // The run stops at 127 so that -run still fits a signed control byte.
            while (run < 127 && i < data.size() && data[i] == value) {
                ++run;
                ++i;
            }
            out.push_back(static_cast<std::uint8_t>(-static_cast<int>(run)));
            out.push_back(value);
        } else if (n == 127) {
            flushLiteral();
        }
    }
    flushLiteral();
    return out;
}

std::optional<std::vector<std::uint8_t>> ApplyDifferences(std::span<const std::uint8_t> base,
                                                          std::span<const std::uint8_t> differences) {
    std::vector<std::uint8_t> out(base.begin(), base.end());
    std::size_t p = 0;
    std::size_t d = 0;
    while (d < differences.size()) {
        const int l = static_cast<std::int8_t>(differences[d++]);
        if (l > 0) {
            const auto n = static_cast<std::size_t>(l);
            if (d + n > differences.size() || p + n > out.size()) return std::nullopt;
            std::copy_n(differences.begin() + static_cast<std::ptrdiff_t>(d), n, out.begin() + static_cast<std::ptrdiff_t>(p));
            d += n;
            p += n;
        } else {
            p += static_cast<std::size_t>(-l);
            if (p > out.size()) return std::nullopt;
        }
    }
    // Base bytes past the last run are dropped: a 10-byte base with differences FE 01 78 keeps 2
    // base bytes, writes 78 and gives 3 bytes.
    out.resize(p);
    return out;
}

}  // namespace korvandel
