/*
 * Decides whether writing a decoded field value into a destination column of a given RDB$FIELDS
 * type would change the value, and returns the reason text when it would. ValueChange dispatches
 * on the value's kind. Scaled integers are checked for exact float representation at their own
 * places, or for places an exact column would drop. Doubles are checked for float narrowing, or
 * for not being a decimal at the column's scale. Timestamps and dates are checked for a part that
 * a DATE or TIME column would lose. An unknown type or an array column is never refused.
 */
#include "value_guard.h"

#include <cmath>
#include <cstdio>

#include "common/text_utils.h"
#include "export/messages.h"

namespace korvandel {

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE codes.
constexpr int kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kBigint = 16, kInt128 = 26, kDouble = 27;

bool IsExact(int fieldType) { return fieldType == kSmallint || fieldType == kInteger || fieldType == kBigint || fieldType == kInt128; }

// The decimal text of a binary floating-point value at a number of places, as the engine reads it back.
std::string AtPlaces(long double value, int places) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*Lf", places, value);
    std::string out = text;
    // A negative value that rounds to zero at these places is printed with its sign dropped, so it
    // compares as zero.
    if (out == "-0" || (out.rfind("-0.", 0) == 0 && out.find_first_not_of("-0.") == std::string::npos)) out.erase(0, 1);
    return out;
}

// Whether a binary float of the given significand bits holds a scaled integer exactly at its places.
template <class Integer>
bool FloatHolds(Integer unscaled, int scale, int significandBits, bool single) {
    // Beyond 2^bits in size the integer may not fit the significand (53 bits for a double, 24 for
    // a float), so it is refused before any text is compared.
    const Integer limit = Integer{1} << significandBits;
    if (unscaled > limit || unscaled < -limit) return false;
    const int places = scale < 0 ? -scale : 0;
    long double value = static_cast<long double>(unscaled) * std::pow(10.0L, static_cast<long double>(scale));
    // Rounded to the destination's precision first, then printed at the value's own places and
    // compared with the exact decimal. For example, 0.1 (unscaled 1, scale -1) as a float prints
    // "0.1" at one place, so it is held.
    value = single ? static_cast<long double>(static_cast<float>(value)) : static_cast<long double>(static_cast<double>(value));
    std::string expected;
    // 64-bit and 128-bit integers each have their own decimal formatter.
    if constexpr (sizeof(Integer) == 8) {
        expected = FormatScaledInteger(static_cast<std::int64_t>(unscaled), scale, '.');
    } else {
        expected = Int128Text(unscaled, scale, '.');
    }
    return AtPlaces(value, places) == expected;
}

template <class Integer>
bool DivisibleByPowerOfTen(Integer value, int exponent) {
    for (int i = 0; i < exponent; ++i) {
        // Tests that the lowest exponent digits are zero: 1500 with exponent 2 passes, 1510 does
        // not.
        if (value % 10 != 0) return false;
        value /= 10;
    }
    return true;
}

}  // namespace

std::string ValueChange(const FieldValue& value, const DestinationColumnType& column) {
    const int t = column.fieldType;
    if (t == 0 || column.dimensions > 0) return {};
    if (const auto* v = std::get_if<ScaledInteger>(&value)) {
        if (t == kDouble && !FloatHolds<std::int64_t>(v->value, v->scale, 53, false)) return msg::kChangeToDouble;
        if (t == kFloat && !FloatHolds<std::int64_t>(v->value, v->scale, 24, true)) return msg::kChangeToFloat;
        // Scales are negative place counts. For example, 12345 at scale -4 (1.2345) into a column
        // of scale -2 has an exponent of 2; 12345 is not divisible by 100, so two places would be
        // lost. 12300 would pass.
        if (IsExact(t) && column.scale > v->scale && !DivisibleByPowerOfTen(v->value, column.scale - v->scale)) {
            return msg::kChangeToFewerPlaces;
        }
        return {};
    }
    if (const auto* v = std::get_if<ScaledInt128>(&value)) {
        if (t == kDouble && !FloatHolds<Int128>(v->value, v->scale, 53, false)) return msg::kChangeToDouble;
        if (t == kFloat && !FloatHolds<Int128>(v->value, v->scale, 24, true)) return msg::kChangeToFloat;
        if (IsExact(t) && column.scale > v->scale && !DivisibleByPowerOfTen(v->value, column.scale - v->scale)) {
            return msg::kChangeToFewerPlaces;
        }
        return {};
    }
    if (const auto* v = std::get_if<DoubleValue>(&value)) {
        // Infinities and NaN are not refused for FLOAT; only a finite double that changes when
        // narrowed is refused.
        if (t == kFloat && std::isfinite(v->value) && static_cast<double>(static_cast<float>(v->value)) != v->value) {
            return msg::kChangeToFloat;
        }
        if (IsExact(t)) {
            // A dialect 1 NUMERIC kept as a double goes into an exact column at that column's places: the
            // double must be the decimal the column makes of it.
            const long double scaled = static_cast<long double>(v->value) * std::pow(10.0L, static_cast<long double>(-column.scale));
            // Over about 9.2e18 the scaled value leaves the 64-bit integer range, and infinities
            // or NaN have no exact form, so these are refused.
            if (!std::isfinite(v->value) || std::fabs(scaled) > 9.2e18L) return msg::kChangeToExact;
            // For example, 1.25 into a column of scale -1 scales to 12.5, rounds to 12 and comes
            // back as 1.2, not 1.25, so it is refused.
            const long double back = std::nearbyint(scaled) / std::pow(10.0L, static_cast<long double>(-column.scale));
            if (static_cast<double>(back) != v->value) return msg::kChangeToExact;
        }
        return {};
    }
    if (const auto* v = std::get_if<TimestampValue>(&value)) {
        // A DATE keeps only the day, so any time of day is refused, while a TIME column always
        // loses the date part.
        if (t == kDate && v->tenThousandths != 0) return msg::kChangeToDate;
        if (t == kTime) return msg::kChangeToTime;
        return {};
    }
    // A date has no time of day, so any date into a TIME column is refused.
    if (std::holds_alternative<DateValue>(value) && t == kTime) return msg::kChangeToTime;
    return {};
}

}  // namespace korvandel
