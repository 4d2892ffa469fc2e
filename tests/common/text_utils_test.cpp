/*
 * Table tests for the text helpers. They cover names made into one safe file name component,
 * durations spelled by their nonzero parts, and integers scaled by a power of ten written exactly.
 * They also cover padded date and time stamps, and trimming and line-break conversion.
 */
#include "common/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvandel {
namespace {

TEST(SafeFileName, MakesOneSafeNameComponent) {
    struct Case { const char* in; const char* out; };
    // Reserved device names are matched in lower case only: "con" gains '_' but "CON" does not.
    // com and lpt count only with one digit 1 to 9, with or without an extension. Separators,
    // control characters and '#' become '_', and outer blanks are trimmed. A name that is empty,
    // all dots or all blanks gets ".!" appended after trimming, so "." gives "..!". UTF-8 letters
    // are kept.
    const Case cases[] = {
        {"con", "_con"},          {"CON", "CON"},           {"com1", "_com1"},
        {"com1.txt", "_com1.txt"}, {"a:b", "a_b"},           {"", ".!"},
        {"..", "...!"},           {".", "..!"},             {"   ", ".!"},
        {"aux.log", "_aux.log"},   {"auxiliary", "auxiliary"}, {"lpt", "_lpt"},
        {"lpt9", "_lpt9"},        {"lpt10", "lpt10"},       {"com2.", "_com2."},
        {"comx", "comx"},         {" name ", "name"},       {"a#0b", "a_0b"},
        {"a/b\\c|d<e>f\"g", "a_b_c_d_e_f_g"},               {"../../etc/passwd", ".._.._etc_passwd"},
        {"tab\there", "tab_here"}, {"\xd0\x9a\xd0\xbe", "\xd0\x9a\xd0\xbe"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << "input: " << c.in;
}

TEST(FormatDuration, ListsOnlyTheNonZeroParts) {
    struct Case { std::int64_t ms; const char* out; };
    // Days, hours, minutes, seconds and milliseconds, each followed by a space, with zero parts
    // left out; 0 alone gives "0ms ". A negative duration carries its sign on the first part only:
    // -1500 gives "-1s 500ms ".
    const Case cases[] = {
        {0, "0ms "},
        {61001, "1m 1s 1ms "},
        {3600000, "1h "},
        {86400000, "1d "},
        {90061001, "1d 1h 1m 1s 1ms "},
        {999, "999ms "},
        {-1500, "-1s 500ms "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.out) << c.ms;
    // The int64 minimum has no positive counterpart in int64, yet it still yields text.
    EXPECT_FALSE(FormatDuration(std::numeric_limits<std::int64_t>::min()).empty());
}

TEST(FormatScaledInteger, IsExactForEveryScale) {
    struct Case { std::int64_t value; int scale; const char* out; };
    // value × 10^scale written exactly. A negative scale gives |scale| digits after the point,
    // zero-padded, so 5 at -3 gives "0.005". A positive scale appends scale zeros and then a point
    // followed by as many zeros: 5 at 3 gives "5000.000". Scale 0 writes no point.
    const Case cases[] = {
        {12345, -2, "123.45"},
        {5, 3, "5000.000"},
        {0, 0, "0"},
        {-12345, -2, "-123.45"},
        {5, -3, "0.005"},
        {-5, -3, "-0.005"},
        {123, 0, "123"},
        {std::numeric_limits<std::int64_t>::max(), -18, "9.223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), -4, "-922337203685477.5808"},
        {std::numeric_limits<std::int64_t>::min(), -19, "-0.9223372036854775808"},
        {-7, -25, "-0.0000000000000000000000007"},
        {0, -2, "0.00"},
        {-3, 2, "-300.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatScaledInteger(c.value, c.scale), c.out) << c.value << " " << c.scale;
    // The third argument replaces the decimal point.
    EXPECT_EQ(FormatScaledInteger(12345, -2, ','), "123,45");
    // Scales past what the text is built in on the stack: the same digits.
    EXPECT_EQ(FormatScaledInteger(-42, -200), "-0." + std::string(198, '0') + "42");
    EXPECT_EQ(FormatScaledInteger(42, 170), "42" + std::string(170, '0') + "." + std::string(170, '0'));
    std::string appended = "x";
    // Appending keeps the text already there.
    AppendScaledInteger(appended, 5, -3);
    EXPECT_EQ(appended, "x0.005");
}

TEST(Stamps, PadEveryPart) {
    const DateTime t{2026, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(FormatDateStamp(t), "2026.03.04");
    EXPECT_EQ(FormatTimeStamp(t), "05.06.07.008");
    EXPECT_EQ(FormatDateTimeStamp(t), "2026-03-04 05.06.07");
    EXPECT_EQ(PadNumber(7, 3), "007");
    EXPECT_EQ(PadNumber(12345, 3), "12345");
    // A number longer than the width is never cut.
    EXPECT_EQ(PadNumber(0, 0), "0");
}

TEST(TrimControl, RemovesBlanksAndControlsAtBothEnds) {
    EXPECT_EQ(TrimControl("  \t\r\nabc def\x01\n "), "abc def");
    EXPECT_EQ(TrimControl("\r\n"), "");
    // Only the ends are trimmed; an inner CR LF stays.
    EXPECT_EQ(TrimControl("a\r\nb"), "a\r\nb");
    // Only CR LF pairs become LF; a lone CR is kept.
    EXPECT_EQ(ToUnixLineBreaks("a\r\nb\rc"), "a\nb\rc");
}

}  // namespace
}  // namespace korvandel
