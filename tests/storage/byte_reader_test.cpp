/*
 * Checks ByteReader's bounds-checked little-endian reads, PutLE's all-or-nothing write and
 * TBuffer's size and position limits, each through return values or a thrown exception.
 */
#include "storage/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/tbuffer.h"

namespace korvandel {
namespace {

TEST(ByteReader, ReadsLittleEndianAndRefusesToRunPastTheEnd) {
    // The lowest byte comes first, so offset 0 gives 0x1234 as two bytes and 0x56781234 as four.
    // Any read that would pass the seventh byte yields no value, as does the largest possible
    // offset.
    const std::vector<std::uint8_t> bytes = {0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF, 0x01};
    ByteReader r(bytes);
    EXPECT_EQ(r.At<std::uint16_t>(0), 0x1234);
    EXPECT_EQ(r.At<std::uint32_t>(0), 0x56781234u);
    EXPECT_EQ(r.At<std::int16_t>(4), -1);
    EXPECT_EQ(r.At<std::uint8_t>(6), 1);
    EXPECT_FALSE(r.At<std::uint16_t>(6).has_value());
    EXPECT_FALSE(r.At<std::uint64_t>(0).has_value());
    EXPECT_FALSE(r.At<std::uint8_t>(static_cast<std::size_t>(-1)).has_value());
    EXPECT_EQ(r.AtOr<std::uint32_t>(5, 99u), 99u);
    EXPECT_FALSE(r.Slice(5, 3).has_value());
    EXPECT_EQ(r.Slice(5, 2)->size(), 2u);

    std::uint32_t v = 0;
    std::uint16_t w = 0;
    EXPECT_TRUE(r.Read(v));
    EXPECT_EQ(v, 0x56781234u);
    EXPECT_TRUE(r.Read(w));
    // The four-byte and two-byte reads used positions 0 to 5, so this read fails and the position
    // stays at 6.
    EXPECT_FALSE(r.Read(v));  // only one byte left
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_FALSE(r.Skip(2));
    EXPECT_TRUE(r.Skip(1));
}

TEST(ByteReader, PutLEWritesOnlyWhatFits) {
    std::vector<std::uint8_t> bytes(4, 0);
    EXPECT_TRUE(PutLE<std::uint16_t>(bytes, 2, 0xBEEF));
    EXPECT_EQ(bytes[2], 0xEF);
    EXPECT_EQ(bytes[3], 0xBE);
    // Only byte 1 would fit, and PutLE writes nothing at all.
    EXPECT_FALSE(PutLE<std::uint32_t>(bytes, 1, 0xFFFFFFFF));
    EXPECT_EQ(bytes[1], 0);
}

TEST(TBuffer, SizeStaysWithin32BitsAndPositionWithinTheBytes) {
    TBuffer b;
    EXPECT_EQ(b.Size(), 0);
    EXPECT_THROW(b.SetSize(std::int64_t{1} << 31), std::length_error);
    EXPECT_THROW(b.SetSize(-1), std::length_error);
    const char text[] = "abcdef";
    b.Write(text, 6);
    EXPECT_EQ(b.Size(), 6);
    b.SetPosition(4);
    char out[8] = {};
    EXPECT_EQ(b.Read(out, 8), 2);
    EXPECT_EQ(std::string(out, 2), "ef");
    // Shrinking the size pulls the position back to 3, and later positions are clamped to it.
    b.SetSize(3);
    EXPECT_EQ(b.Position(), 3);
    b.SetPosition(100);
    EXPECT_EQ(b.Position(), 3);
}

}  // namespace
}  // namespace korvandel
