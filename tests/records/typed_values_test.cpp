// The values whose bytes need more than a fixed-size read: arrays (descriptor and elements, in the three
// descriptor forms engines wrote), DECFLOAT in densely packed decimal, and the time zone types.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/array_value.h"
#include "records/data_fields.h"
#include "records/decimal_float.h"
#include "records/time_zones.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using test::Bytes;

void Put16(Bytes& b, std::size_t at, std::uint16_t v) { EncodeLE<std::uint16_t>(b.data() + at, v); }
void Put32(Bytes& b, std::size_t at, std::int32_t v) { EncodeLE<std::int32_t>(b.data() + at, v); }

// A stored array: the 16-byte head, one repeating part per dimension of the given size (with the element's
// descriptor first, in the narrow form or the 16-byte one), then the elements.
Bytes StoredArray(std::size_t repeat, bool wideDescriptor, int dtype, int length, std::uint16_t stride,
                  const std::vector<std::pair<int, int>>& bounds, const Bytes& elements, std::uint8_t version = 1) {
    const std::size_t head = 16 + repeat * bounds.size();
    Bytes b(head, 0);
    b[0] = version;
    b[1] = static_cast<std::uint8_t>(bounds.size());
    Put16(b, 2, 1);
    Put16(b, 4, stride);
    Put16(b, 6, static_cast<std::uint16_t>(head));
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        const std::size_t at = 16 + d * repeat;
        b[at + (wideDescriptor ? 1 : 0)] = static_cast<std::uint8_t>(dtype);
        Put16(b, at + (wideDescriptor ? 4 : 2), static_cast<std::uint16_t>(length));
        const std::size_t descriptor = wideDescriptor || repeat == 32 ? 16 : 12;
        Put32(b, at + descriptor + 4, bounds[d].first);
        Put32(b, at + descriptor + 8, bounds[d].second);
    }
    b.insert(b.end(), elements.begin(), elements.end());
    return b;
}

Bytes Ints(std::initializer_list<std::int32_t> values) {
    Bytes out;
    for (const std::int32_t v : values) {
        out.resize(out.size() + 4);
        EncodeLE<std::int32_t>(out.data() + out.size() - 4, v);
    }
    return out;
}

TEST(StoredArrays, EveryDescriptorFormGivesTheSameShapeAndText) {
    struct Case {
        std::size_t repeat;
        bool wide;
        const char* engine;
    };
    const Case forms[] = {{24, false, "32-bit Firebird"}, {32, false, "64-bit Firebird 2"}, {28, true, "InterBase"}};
    FieldDecoding decoding;
    for (const Case& c : forms) {
        SCOPED_TRACE(c.engine);
        const Bytes stored = StoredArray(c.repeat, c.wide, kDtypeLong, 4, 4, {{0, 1}, {1, 3}}, Ints({1, -2, 3, 40, 50, 60}));
        std::string problem;
        const auto shape = ReadArrayShape(stored, &problem);
        ASSERT_TRUE(shape) << problem;
        EXPECT_EQ(shape->dataType, kDtypeLong);
        EXPECT_EQ(shape->count, 6u);
        EXPECT_EQ(shape->DimensionsText(), "[0:1,1:3]");
        EXPECT_EQ(ArrayText(*shape, stored, decoding), "[[1,-2,3],[40,50,60]]");
    }
    // InterBase 2009 keeps its 16-byte descriptors under version 1 too.
    EXPECT_TRUE(ReadArrayShape(StoredArray(28, true, kDtypeLong, 4, 4, {{1, 2}}, Ints({7, 8}), 1)));
    EXPECT_TRUE(ReadArrayShape(StoredArray(28, true, kDtypeLong, 4, 4, {{1, 2}}, Ints({7, 8}), 2)));
}

TEST(StoredArrays, TextElementsAreQuotedAndEscaped) {
    // VARCHAR(4) elements: a length word and the bytes, 6 bytes apart.
    const Bytes elements = {2, 0, 'a', 'b', 0, 0, 4, 0, 'x', '"', '\\', '\n', 0, 0, 0, 0, 0, 0};
    const Bytes stored = StoredArray(24, false, kDtypeVarying, 6, 6, {{1, 3}}, elements);
    const auto shape = ReadArrayShape(stored);
    ASSERT_TRUE(shape);
    EXPECT_EQ(ArrayText(*shape, stored, FieldDecoding{}), R"(["ab","x\"\\\u000a",""])");
}

TEST(StoredArrays, DamagedDescriptorsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        Bytes stored;
        const char* reason;
    };
    Bytes lying = StoredArray(24, false, kDtypeLong, 4, 4, {{1, 4}}, Ints({1, 2, 3, 4}));
    Put32(lying, 16 + 12 + 8, 1000000);  // the upper bound asks for a million elements
    Bytes upsideDown = StoredArray(24, false, kDtypeLong, 4, 4, {{5, 1}}, Ints({1}));
    Bytes version = StoredArray(24, false, kDtypeLong, 4, 4, {{1, 1}}, Ints({1}), 7);
    Bytes repeat = StoredArray(24, false, kDtypeLong, 4, 4, {{1, 1}}, Ints({1}));
    Put16(repeat, 6, 16 + 20);
    Bytes element = StoredArray(24, false, kDtypeLong, 8, 4, {{1, 1}}, Ints({1}));
    const Case cases[] = {
        {"too short", Bytes(10, 1), "no descriptor"},
        {"bounds past the bytes", lying, "more elements than the array holds"},
        {"upper below lower", upsideDown, "runs from 5 to 1"},
        {"unknown version", version, "version 7"},
        {"repeat of no known size", repeat, "20 descriptor bytes per dimension"},
        {"element longer than its stride", element, "an element of 8 bytes in a stride of 4"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(ReadArrayShape(c.stored, &problem)) << c.what;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
    }
}

// Densely packed decimal as IEEE 754 lays it out; the bytes are stored with the least significant first.
Bytes Decimal64(std::uint64_t bits) {
    Bytes b(8);
    EncodeLE<std::uint64_t>(b.data(), bits);
    return b;
}
Bytes Decimal128(std::uint64_t high, std::uint64_t low) {
    Bytes b(16);
    EncodeLE<std::uint64_t>(b.data(), low);
    EncodeLE<std::uint64_t>(b.data() + 8, high);
    return b;
}

TEST(DecimalFloats, TheEnginesTextOfEncodedValues) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {Decimal64(0x2238000000000000), "0"},
        {Decimal64(0x2238000000000001), "1"},
        {Decimal64(0xA238000000000001), "-1"},
        {Decimal64(0x2238000000000009), "9"},           // a declet digit of 8 or 9
        {Decimal64(0x2234000000000015), "1.5"},
        {Decimal64(0x2244000000000001), "1E+3"},        // a positive exponent is written as one
        {Decimal64(0x2220000000000001), "0.000001"},    // adjusted exponent -6: still plain
        {Decimal64(0x221C000000000001), "1E-7"},
        {Decimal64(0x263934B9C1E28E56), "1234567890123456"},
        {Decimal64(0x7800000000000000), "Infinity"},
        {Decimal64(0xF800000000000000), "-Infinity"},
        {Decimal64(0x7C00000000000000), "NaN"},
        {Decimal64(0x7E00000000000000), "sNaN"},
        {Decimal64(0x6E277CB0D10E3F54), "98765432109.87654"},  // a leading digit of 8 or 9
        {Decimal64(0x22380000000000FE), "998"},
        {Decimal64(0x6A386E1B86E1B86E), "8888888888888888"},
        {Decimal128(0x2208000000000000, 0x0000000000000001), "1"},
        {Decimal128(0xA207C00000000000, 0x0000000000000015), "-1.5"},
        {Bytes(3, 0), ""},  // no decimal has three bytes
    };
    for (const Case& c : cases) EXPECT_EQ(DecimalFloatText(c.bytes), c.text);
}

TEST(TimeZones, OffsetsAndRegionsAsTheEngineWritesThem) {
    constexpr std::uint16_t kUtc = 1439;  // the offset encoding's zero
    EXPECT_EQ(TimeZoneName(kUtc), "+00:00");
    EXPECT_EQ(TimeZoneName(kUtc + 180), "+03:00");
    EXPECT_EQ(TimeZoneName(kUtc - 330), "-05:30");
    EXPECT_EQ(TimeZoneName(65535), "GMT");
    EXPECT_EQ(TimeZoneName(65535 - 6), "Africa/Abidjan");
    EXPECT_FALSE(TimeZoneName(3000));  // between the offsets and the last region

    constexpr std::int32_t k2020_01_01 = 58849;
    constexpr std::uint32_t kTenHours = 10u * 3600 * 10000;
    EXPECT_EQ(TimestampWithZoneText(k2020_01_01, kTenHours, kUtc + 180), "2020-01-01 13:00:00.0000 +03:00");
    EXPECT_EQ(TimestampWithZoneText(k2020_01_01, 0, kUtc - 60), "2019-12-31 23:00:00.0000 -01:00");
    EXPECT_EQ(TimeWithZoneText(kTenHours, kUtc - 660), "23:00:00.0000 -11:00");

    // A region takes its rules from the system's zone files: Berlin is an hour ahead in winter, two in summer.
    std::uint16_t berlin = 0;
    for (std::uint16_t id = 65535; id > 60000 && !berlin; --id) {
        if (TimeZoneName(id) == std::string("Europe/Berlin")) berlin = id;
    }
    ASSERT_NE(berlin, 0);
    ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) << "the tzdata package is missing";
    EXPECT_EQ(ZoneDisplacement(berlin, k2020_01_01, kTenHours), 60);
    EXPECT_EQ(ZoneDisplacement(berlin, k2020_01_01 + 182, kTenHours), 120);
    EXPECT_EQ(TimestampWithZoneText(k2020_01_01 + 182, kTenHours, berlin), "2020-07-01 12:00:00.0000 Europe/Berlin");
    // No rules, no value: a region the folder does not hold is not placed at all.
    EXPECT_FALSE(ZoneDisplacement(berlin, k2020_01_01, kTenHours, "/nonexistent"));
}

}  // namespace
}  // namespace korvandel
