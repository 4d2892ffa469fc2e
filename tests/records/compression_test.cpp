/*
 * Checks the run-length coding of record data and the difference coding of older versions.
 * ExpandRecordData turns stored control bytes into data, CompressRecordData writes them, and
 * ApplyDifferences rebuilds one image from another. A positive control byte copies that many
 * literal bytes that follow it. A negative one repeats the single byte after it. 0xFF and 0xFE
 * take their counts from two and four little-endian bytes. The tests pin exact expansions, the cap
 * at kMaxRecordData on damaged counts, and a seeded round trip.
 */
#include "records/compression.h"

#include <gtest/gtest.h>

#include <random>

namespace korvandel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns only the expanded bytes; the outcome flags are copied out when a pointer is given.
Bytes Expand(const Bytes& stored, ExpandOutcome* outcome = nullptr) {
    Bytes out;
    const auto o = ExpandRecordData(stored, out);
    if (outcome) *outcome = o;
    return out;
}

TEST(Compression, ControlBytesExpandAsStored) {
    EXPECT_EQ(Expand({0x03, 'A', 'B', 'C', 0xFD, ' '}), (Bytes{'A', 'B', 'C', ' ', ' ', ' '}));
    // 0x2C, 0x01 read little-endian give 300, and the byte after the count, 0x00, is repeated 300
    // times.
    EXPECT_EQ(Expand({0xFF, 0x2C, 0x01, 0x00}), Bytes(300, 0));
    // The four count bytes give 0x00010000 = 65536 copies of 0x2A.
    EXPECT_EQ(Expand({0xFE, 0x00, 0x00, 0x01, 0x00, 0x2A}), Bytes(65536, 0x2A));
    // A zero control byte adds nothing, so only the one literal 'x' comes out.
    EXPECT_EQ(Expand({0x00, 0x01, 'x', 0x00}), (Bytes{'x'}));
    // 0x80 is -128 as a signed byte, so 'z' is repeated 128 times.
    EXPECT_EQ(Expand({0x80, 'z'}), Bytes(128, 'z'));
    ExpandOutcome o;
    // The literal claims 5 bytes but only 2 follow: those 2 are kept and the outcome marks the
    // cut.
    EXPECT_EQ(Expand({0x05, 'A', 'B'}, &o), (Bytes{'A', 'B'}));
    EXPECT_TRUE(o.truncatedLiteral);
    // Runs whose count or value is missing give nothing rather than bytes from nowhere.
    EXPECT_EQ(Expand({0x01, 'q', 0xFD}), (Bytes{'q'}));
    EXPECT_EQ(Expand({0x01, 'q', 0xFF, 0x10}), (Bytes{'q'}));
}

TEST(Compression, DamagedCountsCannotExhaustMemory) {
    ExpandOutcome o;
    // A four-byte count of 0xFFFFFFFF would ask for about 4 GiB; expansion stops at kMaxRecordData
    // and sets limitReached.
    const Bytes out = Expand({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 'a', 'b', 'c'}, &o);
    EXPECT_TRUE(o.limitReached);
    EXPECT_EQ(out.size(), kMaxRecordData);
    Bytes many;
    // Each group asks for 65535 copies of 0x07, so 1000 groups would make about 65 million bytes:
    // far over the cap.
    for (int i = 0; i < 1000; ++i) many.insert(many.end(), {0xFF, 0xFF, 0xFF, 0x07});
    EXPECT_EQ(Expand(many, &o).size(), kMaxRecordData);
    EXPECT_TRUE(o.limitReached);
}

TEST(Compression, EncodingRoundTripsAndMatchesTheShortForms) {
    EXPECT_EQ(CompressRecordData(Bytes{'A', 'B', 'C', ' ', ' ', ' '}), (Bytes{0x03, 'A', 'B', 'C', 0xFD, ' '}));
    // The encoder starts with a zero control byte here, which expands to nothing.
    EXPECT_EQ(CompressRecordData(Bytes{' ', ' ', ' ', 'A', 'B'}), (Bytes{0x00, 0xFD, ' ', 0x02, 'A', 'B'}));
    EXPECT_TRUE(CompressRecordData(Bytes{}).empty());
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes data(rng() % 2000);
        // With 1 to 4 symbols, runs form often, so both literal and repeat forms are exercised.
        const int alphabet = 1 + static_cast<int>(rng() % 4);  // few symbols: many runs of every length
        for (auto& b : data) b = static_cast<std::uint8_t>(rng() % alphabet);
        const Bytes packed = CompressRecordData(data);
        EXPECT_EQ(Expand(packed), data) << "round " << round;
        // Walks the control bytes: a positive count c skips c literals, zero skips itself, and a
        // negative count skips itself and its value byte. Neither long form (-1 or -2) may appear.
        for (std::size_t i = 0; i < packed.size();) {  // only the short forms are written
            const auto c = static_cast<std::int8_t>(packed[i]);
            ASSERT_NE(c, -1);
            ASSERT_NE(c, -2);
            i += c > 0 ? 1 + static_cast<std::size_t>(c) : (c == 0 ? 1 : 2);
        }
    }
}

TEST(Differences, ReplaceKeepAndShorten) {
    const Bytes base = {'a', 'b', 'c', 'd', 'e', 'f'};
    // 0xFE keeps 2 base bytes ("ab"), 0x02 writes "XY" over "cd", and the next 0xFE keeps "ef".
    EXPECT_EQ(ApplyDifferences(base, Bytes{0xFE, 0x02, 'X', 'Y', 0xFE}), (Bytes{'a', 'b', 'X', 'Y', 'e', 'f'}));
    EXPECT_EQ(ApplyDifferences(base, Bytes{0xFD}), (Bytes{'a', 'b', 'c'}));  // an older, shorter version
    EXPECT_EQ(ApplyDifferences(base, Bytes{}), Bytes{});
    EXPECT_FALSE(ApplyDifferences(base, Bytes{0x03, 'X'}).has_value());        // runs out
    // 0xF0 is -16 and asks to keep 16 bytes of a 6-byte base, so no image results.
    EXPECT_FALSE(ApplyDifferences(base, Bytes{0xF0}).has_value());             // keeps more than there is
    // Keeping 5 and then writing 3 would need 8 bytes from a 6-byte base, so this is refused too.
    EXPECT_FALSE(ApplyDifferences(base, Bytes{0xFB, 0x03, 'X', 'Y', 'Z'}).has_value());
}

}  // namespace
}  // namespace korvandel
