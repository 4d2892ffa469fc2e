#include "decimal_float.h"

#include <cstdlib>

namespace korvandel {

namespace {

// The bits of the value, most significant first, read from its little-endian bytes.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Size() const { return bytes_.size() * 8; }
    // count bits from bit `from` (0 is the most significant) on.
    unsigned Take(std::size_t from, unsigned count) const {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t bit = Size() - 1 - (from + i);  // counted from the least significant
            value = (value << 1) | ((bytes_[bit / 8] >> (bit % 8)) & 1u);
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Three decimal digits from a densely packed declet.
void AppendDeclet(std::string& digits, unsigned declet) {
    const auto bit = [declet](int n) { return (declet >> n) & 1u; };  // bit 9 is p, bit 0 is y
    const unsigned p = bit(9), q = bit(8), r = bit(7), s = bit(6), t = bit(5), u = bit(4), v = bit(3), w = bit(2),
                   x = bit(1), y = bit(0);
    const unsigned pqr = p << 2 | q << 1 | r, stu = s << 2 | t << 1 | u, wxy = w << 2 | x << 1 | y;
    unsigned d2, d1, d0;
    if (!v) {
        d2 = pqr, d1 = stu, d0 = wxy;
    } else if (!w && !x) {
        d2 = pqr, d1 = stu, d0 = 8 + y;
    } else if (!w && x) {
        d2 = pqr, d1 = 8 + u, d0 = s << 2 | t << 1 | y;
    } else if (w && !x) {
        d2 = 8 + r, d1 = stu, d0 = p << 2 | q << 1 | y;
    } else if (!s && !t) {
        d2 = 8 + r, d1 = 8 + u, d0 = p << 2 | q << 1 | y;
    } else if (!s && t) {
        d2 = 8 + r, d1 = p << 2 | q << 1 | u, d0 = 8 + y;
    } else if (s && !t) {
        d2 = pqr, d1 = 8 + u, d0 = 8 + y;
    } else {
        d2 = 8 + r, d1 = 8 + u, d0 = 8 + y;
    }
    digits += static_cast<char>('0' + d2);
    digits += static_cast<char>('0' + d1);
    digits += static_cast<char>('0' + d0);
}

}  // namespace

std::string DecimalFloatText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 8 && bytes.size() != 16) return {};
    const bool wide = bytes.size() == 16;
    const unsigned continuationBits = wide ? 12 : 8;
    const int bias = wide ? 6176 : 398;
    const Bits b(bytes);
    const bool negative = b.Take(0, 1) != 0;
    const unsigned combination = b.Take(1, 5);
    std::string sign = negative ? "-" : "";
    if ((combination >> 1) == 0xF) {
        if (combination == 0x1E) return sign + "Infinity";
        return sign + (b.Take(6, 1) ? "sNaN" : "NaN");
    }
    unsigned exponentHigh, leading;
    if ((combination >> 3) == 3) {
        exponentHigh = (combination >> 1) & 3;
        leading = 8 + (combination & 1);
    } else {
        exponentHigh = combination >> 3;
        leading = combination & 7;
    }
    const int exponent = static_cast<int>(exponentHigh << continuationBits | b.Take(6, continuationBits)) - bias;
    std::string digits(1, static_cast<char>('0' + leading));
    for (std::size_t at = 6 + continuationBits; at + 10 <= b.Size(); at += 10) AppendDeclet(digits, b.Take(at, 10));
    // A coefficient over 9...9 is not canonical; the engine reads such a value as it is, and so do we.
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);

    // To scientific string: plain notation when the exponent is not positive and the adjusted exponent is
    // -6 or more, otherwise one digit before the point and an exponent.
    const int count = static_cast<int>(digits.size());
    const int adjusted = exponent + count - 1;
    if (exponent <= 0 && adjusted >= -6) {
        if (exponent == 0) return sign + digits;
        const int point = count + exponent;  // digits before the decimal point
        if (point > 0) return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
        return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    std::string text = sign + digits.substr(0, 1);
    if (count > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += adjusted >= 0 ? "E+" : "E-";
    return text + std::to_string(std::abs(adjusted));
}

}  // namespace korvandel
