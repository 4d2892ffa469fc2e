#include "compression.h"

#include <algorithm>

#include "storage/byte_reader.h"

namespace korvandel {

ExpandOutcome ExpandRecordData(std::span<const std::uint8_t> stored, std::vector<std::uint8_t>& out, std::size_t limit) {
    ExpandOutcome outcome;
    const auto room = [&] { return out.size() < limit ? limit - out.size() : 0; };
    const auto repeat = [&](std::uint64_t count, std::uint8_t value) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room()));
        if (n < count) outcome.limitReached = true;
        out.insert(out.end(), n, value);
    };
    std::size_t pos = 0;
    while (pos < stored.size() && !outcome.limitReached) {
        const auto control = static_cast<std::int8_t>(stored[pos++]);
        if (control > 0) {
            const std::size_t wanted = static_cast<std::size_t>(control);
            const std::size_t available = std::min(wanted, stored.size() - pos);
            if (available < wanted) outcome.truncatedLiteral = true;
            const std::size_t n = std::min(available, room());
            if (n < available) outcome.limitReached = true;
            out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(pos),
                       stored.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += available;
            if (outcome.truncatedLiteral) break;
        } else if (control == 0) {
            continue;
        } else if (control == -1 || control == -2) {
            const std::size_t width = control == -1 ? 2 : 4;
            const ByteReader r(stored);
            if (!r.Has(pos, width + 1)) break;  // a run cut short by the end of the record gives nothing
            const std::uint64_t count = width == 2 ? DecodeLE<std::uint16_t>(stored.data() + pos)
                                                   : DecodeLE<std::uint32_t>(stored.data() + pos);
            repeat(count, stored[pos + width]);
            pos += width + 1;
        } else {
            if (pos >= stored.size()) break;
            repeat(static_cast<std::uint64_t>(-control), stored[pos++]);
        }
    }
    return outcome;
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
        if (n >= 3 && pending[n - 1] == pending[n - 2] && pending[n - 2] == pending[n - 3]) {
            const std::uint8_t value = pending[n - 1];
            pending.resize(n - 3);
            if (pending.empty()) {
                out.push_back(0);
            } else {
                flushLiteral();
            }
            std::size_t run = 3;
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
    out.resize(p);
    return out;
}

}  // namespace korvandel
