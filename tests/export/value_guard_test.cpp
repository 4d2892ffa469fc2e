// Which values a destination column holds as they are, and which it would change without a word.
#include <gtest/gtest.h>

#include "export/value_guard.h"

namespace korvandel {
namespace {

// Each case pairs a value with a destination column and says whether ValueChange should report
// that storing it there alters it. Only precision loss counts: the INT128 into SMALLINT case
// overflows yet expects no report, and an unknown type (0) expects none either. 9007199254740993
// is 2^53+1, which a double cannot hold exactly. 16777216 (2^24) fits FLOAT's 24 bits, while
// 16777217 does not.
TEST(ValueGuard, ConversionsThatOnlyLosePrecisionAreCaught) {
    constexpr int kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kBigint = 16, kDouble = 27, kTimestamp = 35,
                  kVarchar = 37;
    struct Case {
        const char* what;
        FieldValue value;
        // Initialised as {type, scale, 0}. The scale counts places after the point as a negative
        // power of ten. ScaledInteger{123400,-4} is 12.3400, and into scale -2 it drops only
        // zeros, so nothing changes. 123456 would lose "56", so it changes. {1234,-2} into scale
        // -4 only gains zeros.
        DestinationColumnType column;
        bool changes;
    };
    const Case cases[] = {
        {"a NUMERIC(18,2) a double holds", ScaledInteger{1234567, -2}, {kDouble, 0, 0}, false},
        {"a NUMERIC(18,2) past 2^53", ScaledInteger{9007199254740993LL, -2}, {kDouble, 0, 0}, true},
        {"a BIGINT past 2^53", ScaledInteger{9007199254740993LL, 0}, {kDouble, 0, 0}, true},
        {"a small integer into FLOAT", ScaledInteger{16777216, 0}, {kFloat, 0, 0}, false},
        {"past FLOAT's 24 bits", ScaledInteger{16777217, 0}, {kFloat, 0, 0}, true},
        {"four places into two, zeros", ScaledInteger{123400, -4}, {kBigint, -2, 0}, false},
        {"four places into two", ScaledInteger{123456, -4}, {kBigint, -2, 0}, true},
        {"two places into four", ScaledInteger{1234, -2}, {kInteger, -4, 0}, false},
        {"a double into FLOAT", DoubleValue{0.1}, {kFloat, 0, 0}, true},
        {"a double FLOAT holds", DoubleValue{0.5}, {kFloat, 0, 0}, false},
        {"a dialect 1 NUMERIC into NUMERIC(18,2)", DoubleValue{12.34}, {kBigint, -2, 0}, false},
        {"more places than the column", DoubleValue{12.345}, {kBigint, -2, 0}, true},
        {"a timestamp at midnight into DATE", TimestampValue{58849, 0}, {kDate, 0, 0}, false},
        {"a timestamp with a time into DATE", TimestampValue{58849, 1}, {kDate, 0, 0}, true},
        {"a timestamp into TIME", TimestampValue{58849, 0}, {kTime, 0, 0}, true},
        {"a date into TIMESTAMP", DateValue{58849}, {kTimestamp, 0, 0}, false},
        {"anything into text", ScaledInteger{9007199254740993LL, -2}, {kVarchar, 0, 0}, false},
        {"an INT128 into SMALLINT: the engine's own overflow", ScaledInt128{Int128{1} << 100, 0}, {kSmallint, 0, 0}, false},
        {"an INT128 into DOUBLE", ScaledInt128{(Int128{1} << 60) + 1, 0}, {kDouble, 0, 0}, true},
        {"an unknown column type", ScaledInteger{9007199254740993LL, -2}, {0, 0, 0}, false},
    };
    // A non-empty string from ValueChange means the column would change the value. The case's text
    // is streamed so a failure names which case broke.
    for (const Case& c : cases) EXPECT_EQ(!ValueChange(c.value, c.column).empty(), c.changes) << c.what;
}

}  // namespace
}  // namespace korvandel
