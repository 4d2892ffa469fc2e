// Format descriptors, typed field values, their texts and parameters, and records brought to the
// newest format, on data images built byte by byte.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "records/data_record.h"
#include "records/messages.h"
#include "storage/ods.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using test::Bytes;

// A 12-byte descriptor.
Bytes Descriptor12(int type, int scale, int length, int offset, int subType = 0) {
    // The 12-byte layout is byte 0 type, byte 1 scale as a signed byte, bytes 2–3 length, bytes
    // 4–5 sub-type, bytes 6–7 left zero and bytes 8–11 offset, all little-endian.
    Bytes d(12, 0);
    d[0] = static_cast<std::uint8_t>(type);
    // The cast through int8_t keeps the sign's bit pattern, so a scale of -2 is stored as 0xFE and
    // reads back from Scale() as -2.
    d[1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(scale));
    EncodeLE<std::uint16_t>(d.data() + 2, static_cast<std::uint16_t>(length));
    EncodeLE<std::int16_t>(d.data() + 4, static_cast<std::int16_t>(subType));
    EncodeLE<std::uint32_t>(d.data() + 8, static_cast<std::uint32_t>(offset));
    return d;
}

TFormatBlobAnc Anc(int type, int scale, int length, int offset, int subType = 0) {
    // The 12 passed with the bytes selects the narrow layout, which has no precision byte.
    return TFormatBlobAnc(Descriptor12(type, scale, length, offset, subType), 12);
}

TEST(FormatDescriptors, FormByEngineGenerationAndCountBoundedByTheBlob) {
    struct Case { OdsVersion ods; std::size_t blobLength; std::uint16_t prefix; std::size_t size; std::size_t count; };
    // Forms without a count prefix divide the blob length by the descriptor size: 100 / 12 = 8 and
    // 100 / 16 = 6, and the rest is dropped. Forms with a 2-byte count prefix take the prefix, but
    // no more descriptors than the bytes after it hold: 60000 counted but 36 bytes give 3. A
    // 1-byte blob cannot hold the prefix and gives 0.
    const Case cases[] = {
        {ODS_FB_11_2, 100, 0, 12, 8},       // remainder of 4 bytes ignored
        {ODS_10_1, 24, 0, 12, 2},
        {ODS_FB_12_0, 2 + 36 + 5, 3, 12, 3},  // bytes after the last descriptor ignored
        {ODS_FB_13_1, 2 + 36, 60000, 12, 3},  // a count beyond the blob is cut to what is there
        {ODS_FB_13_0, 1, 0, 12, 0},
        {ODS_IB_11_2, 100, 0, 16, 6},
        {ODS_IB_17_0, 32, 0, 16, 2},
        {ODS_IB_8_0, 36, 0, 12, 3},
    };
    for (const auto& c : cases) {
        Bytes blob(c.blobLength, 0);
        // A zero prefix is not written, so the blob stays all zero for the forms that have no
        // prefix.
        if (c.prefix) EncodeLE<std::uint16_t>(blob.data(), c.prefix);
        const DescriptorForm form = DescriptorFormOf(c.ods);
        EXPECT_EQ(form.size, c.size) << OdsDisplayName(c.ods);
        EXPECT_EQ(DescriptorCountOf(blob, form), c.count) << OdsDisplayName(c.ods);
        // ReadDescriptors is asked for 70000 descriptors and must still return only the count the
        // blob bounds.
        EXPECT_EQ(ReadDescriptors(blob, form, 70000).size(), c.count) << OdsDisplayName(c.ods);
    }
    // The two layouts of one descriptor.
    const TFormatBlobAnc small = Anc(8, -2, 2, 6, 1);
    EXPECT_EQ(small.DataType(), 8);
    EXPECT_EQ(small.Scale(), -2);
    // The narrow layout has no precision, so Precision() gives 0.
    EXPECT_EQ(small.Precision(), 0);
    EXPECT_EQ(small.Length(), 2);
    EXPECT_EQ(small.SubType(), 1);
    EXPECT_EQ(small.Offset(), 6u);
    // In the wide layout bytes 1 and 3 both hold 9 and give the type and the precision. 0xFD at
    // byte 2 is scale -3, and bytes 4–5 and 6–7 give length 4 and sub-type 2. The offset at bytes
    // 12–15 is 12 + 1·256 = 268. The 0xEE bytes at 8–11 show up in no getter.
    const Bytes wide = {0, 9, 0xFD, 9, 4, 0, 2, 0, 0xEE, 0xEE, 0xEE, 0xEE, 12, 1, 0, 0};
    const TFormatBlobAnc ib(wide, 16);
    EXPECT_EQ(ib.DataType(), 9);
    EXPECT_EQ(ib.Scale(), -3);
    EXPECT_EQ(ib.Precision(), 9);
    EXPECT_EQ(ib.Length(), 4);
    EXPECT_EQ(ib.SubType(), 2);
    EXPECT_EQ(ib.Offset(), 268u);
}

TEST(FormatDescriptors, ActualFieldCountCountsEveryFieldThatHasAColumn) {
    test::TestContext tc;
    std::vector<TFormatBlobAnc> list;
    // Twenty-one descriptors of the types listed, each 4 bytes long at offset 0. Only the types
    // matter to the count.
    for (int type : {0, 1, 2, 3, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) list.push_back(Anc(type, 0, 4, 0));
    const TRDBFormat format(140, 1, list);
    // All but the removed field; the InterBase boolean only where InterBase has it.
    EXPECT_EQ(format.ActualFieldCount(ODS_FB_12_0, &tc.Log()), 19);
    // The Firebird count must leave no such message in the log.
    EXPECT_EQ(tc.CountInLog(msg::IbBooleanFound()), 0);
    EXPECT_EQ(format.ActualFieldCount(ODS_IB_16_0, &tc.Log()), 20);
    EXPECT_EQ(tc.CountInLog("Warning> " + msg::IbBooleanFound()), 1);
}

// Formats kept in a list, as a damaged database's RDB$FORMATS would give them.
class ListedFormats : public FormatLookup {
public:
    std::vector<TRDBFormat> formats;
    const TRDBFormat* Find(int relationId, int number) override {
        // This is a linear scan, and the first entry with both the relation and the number wins;
        // nullptr when none matches.
        for (const auto& f : formats) if (f.RelationId() == relationId && f.FormatNumber() == number) return &f;
        return nullptr;
    }
    const TRDBFormat* Latest(int relationId) override {
        const TRDBFormat* best = nullptr;
        // Because the comparison is >=, a later entry with an equal format number replaces an
        // earlier one, so duplicates resolve to the last listed. A relation with no formats gives
        // nullptr.
        for (const auto& f : formats) if (f.RelationId() == relationId && (!best || f.FormatNumber() >= best->FormatNumber())) best = &f;
        return best;
    }
};

// Every call a field makes on its parameter, as text.
class RecordingSink : public ParameterSink {
public:
    // Each entry is the parameter index, a kind word and the value, so a whole call sequence can
    // be compared as one vector.
    std::vector<std::string> calls;
    void SetNull(int i) override { calls.push_back(std::to_string(i) + " null"); }
    void SetInt32(int i, std::int32_t v) override { calls.push_back(std::to_string(i) + " int32 " + std::to_string(v)); }
    void SetInt64(int i, std::int64_t v) override { calls.push_back(std::to_string(i) + " int64 " + std::to_string(v)); }
    // Doubles are written through DoubleMachineText, which is why the float case expects 17
    // significant digits here.
    void SetDouble(int i, double v) override { calls.push_back(std::to_string(i) + " double " + DoubleMachineText(v)); }
    void SetBoolean(int i, bool v) override { calls.push_back(std::to_string(i) + " bool " + (v ? "1" : "0")); }
    void SetText(int i, std::string_view t, TextEncoding e) override {
        // Only the encoding tag tells a UTF-8 handoff from an 8-bit one. The bytes themselves are
        // copied as they are.
        calls.push_back(std::to_string(i) + (e == TextEncoding::Utf8 ? " utf8 " : " 8bit ") + std::string(t));
    }
    void SetBytes(int i, std::span<const std::uint8_t> b) override {
        calls.push_back(std::to_string(i) + " bytes " + HexText(b.data(), b.size()));
    }
    void SetDateTime(int i, DateTimeKind k, std::int32_t days, std::uint32_t time) override {
        // The kind is written as its integer, so 0, 1 and 2 in the expected strings are the date,
        // time and timestamp kinds used by types 14, 15 and 16.
        calls.push_back(std::to_string(i) + " datetime " + std::to_string(static_cast<int>(k)) + " " + std::to_string(days) +
                        " " + std::to_string(time));
    }
};

class FieldDecodingTest : public ::testing::Test {
protected:
    test::TestContext tc;
    FieldDecoding decoding;
    ListedFormats formats;

    FieldDecodingTest() {
        decoding.log = &tc.Log();
        // With this on, null fields are reported in the log, which the damaged-value tests count
        // on.
        decoding.logNullFields = true;
    }
    // A record of relation 140 with the given format number and data image.
    std::unique_ptr<TDataRecord> Record(int formatNumber, const Bytes& image) {
        // The 3 here and the page number 77 set below reappear as the trailing numbers of the
        // FieldUnreadable and FormatNotFoundAt messages the tests expect.
        auto r = std::make_unique<TDataRecord>(3, ODS_FB_12_0, decoding);
        // This is a 13-byte primary header, all zero except byte 12, which carries the record's
        // format number.
        Bytes segment(13, 0);
        segment[12] = static_cast<std::uint8_t>(formatNumber);
        r->SetHeader(std::make_unique<TRecordHeader>(segment, ODS_FB_12_0));
        r->SetPageNumber(77);
        // The image is written raw. Its first bytes are the null bitmap, and the fields follow at
        // their descriptors' offsets.
        r->DataImage().Write(image.data(), static_cast<std::int32_t>(image.size()));
        return r;
    }
};

// The data image of one field at offset 8 after a null byte that marks nothing.
Bytes ImageWith(const Bytes& value) {
    // Eight zero bytes form the null area, and the value starts at offset 8, where each
    // single-field format places it.
    Bytes image(8, 0);
    image.insert(image.end(), value.begin(), value.end());
    return image;
}
template <class T>
Bytes LE(T v) {
    // The buffer is exactly sizeof(T) bytes, so LE<std::int16_t> gives two bytes and
    // LE<std::int64_t> eight.
    Bytes b(sizeof(T));
    EncodeLE<T>(b.data(), v);
    return b;
}
Bytes Concat(Bytes a, const Bytes& b) {
    // The first argument is taken by value, so chained calls build a new buffer without touching
    // their inputs.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(FieldDecodingTest, EveryTypeDecodesToItsTextsAndParameter) {
    // The display style differs from the machine style in every way the cases can show: a comma
    // separator, day-first dates, seconds-only times and no time part on a timestamp at midnight.
    DisplayStyle comma;
    comma.decimalSeparator = ',';
    comma.datePattern = "dd.MM.yyyy";
    comma.timePattern = "HH:mm:ss";
    comma.omitMidnight = true;
    decoding.style = comma;
    // This is -(2^100) - 12345 = -1267650600228229401496703217721. At scale -4 it becomes the text
    // -126765060022822940149670321.7721 in the case table.
    const Int128 int128Value = -(static_cast<Int128>(1) << 100) - 12345;
    Bytes int128(16);
    // The 128-bit value is split into its low and high 64-bit halves, each little-endian, so the
    // low half comes first.
    EncodeLE<std::uint64_t>(int128.data(), static_cast<std::uint64_t>(int128Value));
    EncodeLE<std::uint64_t>(int128.data() + 8, static_cast<std::uint64_t>(int128Value >> 64));
    float single = 0.1f;
    std::uint32_t singleBits;
    // memcpy copies the float's bit pattern without a conversion. 0.1f is really
    // 0.100000001490116…, which the machine text rounds to 0.1 and the display text does not.
    std::memcpy(&singleBits, &single, 4);
    double dbl = -2.5e-300;
    std::uint64_t doubleBits;
    std::memcpy(&doubleBits, &dbl, 8);

    struct Case {
        int type, scale, length;
        Bytes value;
        std::string machine, display, parameter;
    };
    // Unscaled integers go to the parameter as int32 or int64, and scaled ones go as UTF-8 decimal
    // text, for example 12345 at scale -2 as 123.45. Day 0 is 1858-11-17. Times count units of
    // 1/10000 second, so 453906789 is 45390.6789 s, which is 12:36:30.6789. A timestamp with time
    // 0 shows only its date in the display style, while one with time 5 keeps 00:00:00. A
    // VARCHAR's 2-byte length prefix of 3 limits it to "éx" and drops the trailing '?'. Any
    // nonzero boolean byte reads as true.
    const Case cases[] = {
        {8, 0, 2, LE<std::int16_t>(-7), "-7", "-7", "0 int32 -7"},
        {8, -2, 2, LE<std::int16_t>(12345), "123.45", "123,45", "0 utf8 123.45"},
        {9, -3, 4, LE<std::int32_t>(-5), "-0.005", "-0,005", "0 utf8 -0.005"},
        {19, 0, 8, LE<std::int64_t>(INT64_MIN), "-9223372036854775808", "-9223372036854775808", "0 int64 -9223372036854775808"},
        {19, -18, 8, LE<std::int64_t>(123456789012345678), "0.123456789012345678", "0,123456789012345678", "0 utf8 0.123456789012345678"},
        {24, 0, 16, Concat(LE<std::uint64_t>(1), LE<std::uint64_t>(0)), "1", "1", "0 utf8 1"},
        {24, -4, 16, int128, "-126765060022822940149670321.7721", "-126765060022822940149670321,7721",
         "0 utf8 -126765060022822940149670321.7721"},
        {11, 0, 4, LE<std::uint32_t>(singleBits), "0.1", "0,100000001490116", "0 double 0.10000000149011612"},
        {12, 0, 8, LE<std::uint64_t>(doubleBits), "-2.5e-300", "-2,5e-300", "0 double -2.5e-300"},
        {14, 0, 4, LE<std::int32_t>(0), "1858-11-17", "17.11.1858", "0 datetime 0 0 0"},
        {14, 0, 4, LE<std::int32_t>(-678575), "0001-01-01", "01.01.0001", "0 datetime 0 -678575 0"},  // as stored: no correction unasked
        {15, 0, 4, LE<std::uint32_t>(453906789), "12:36:30.6789", "12:36:30", "0 datetime 1 0 453906789"},
        {16, 0, 8, Concat(LE<std::int32_t>(59580), LE<std::uint32_t>(0)), "2022-01-01 00:00:00.0000", "01.01.2022",
         "0 datetime 2 59580 0"},
        {16, 0, 8, Concat(LE<std::int32_t>(2973483), LE<std::uint32_t>(5)), "9999-12-31 00:00:00.0005",
         "31.12.9999 00:00:00", "0 datetime 2 2973483 5"},
        {1, 0, 5, Bytes{'a', 'b', ' ', ' ', ' '}, "ab   ", "ab   ", "0 8bit ab   "},
        {3, 0, 6, Bytes{3, 0, 0xC3, 0xA9, 'x', '?'}, "\xC3\xA9x", "\xC3\xA9x", "0 8bit \xC3\xA9x"},
        {3, 0, 6, Bytes{0, 0}, "", "", "0 8bit "},
        {21, 0, 1, Bytes{2}, "true", "true", "0 bool 1"},
        {20, 0, 1, Bytes{0}, "false", "false", "0 bool 0"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh one-field format 1 of relation 140 with the value at offset 8,
        // which matches ImageWith.
        formats.formats = {TRDBFormat(140, 1, {Anc(c.type, c.scale, c.length, 8)})};
        auto r = Record(1, ImageWith(c.value));
        ASSERT_TRUE(r->SetFormat(140, formats, 0, formats.Latest(140)));
        // The format asked for is also the newest, so upgrading must leave exactly one field.
        ASSERT_TRUE(r->DecodeAndUpgrade());
        ASSERT_EQ(r->FieldCount(), 1u);
        EXPECT_EQ(r->FailedFieldCount(), 0) << c.type;
        // Field() takes a 0-based index, while FieldText and SetFieldParam below take the 1-based
        // field number.
        EXPECT_EQ(MachineText(r->Field(0).Value()), c.machine) << c.type << " " << c.machine;
        EXPECT_EQ(r->FieldText(1, true), c.display) << c.type << " " << c.machine;
        RecordingSink sink;
        // Each value must produce exactly one sink call, at the parameter index given, here 0.
        EXPECT_TRUE(r->SetFieldParam(1, sink, 0));
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0], c.parameter) << c.type << " " << c.machine;
    }
}

TEST_F(FieldDecodingTest, DamagedValuesBecomeNullAndTheOthersSurvive) {
    // The offsets overlap and run past the image on purpose. The image is only 25 bytes long.
    formats.formats = {TRDBFormat(140, 1, {
        Anc(9, 0, 4, 4),         // INTEGER
        Anc(3, 0, 6, 8),         // VARCHAR(4): stored length 9
        Anc(9, 0, 2, 14),        // INTEGER with a 2-byte descriptor: read as 4 anyway
        Anc(19, 0, 8, 60),       // BIGINT past the end of the image
        Anc(23, 0, 16, 18),      // DECFLOAT(34) past the end of the image
        Anc(18, 0, 8, 18),       // ARRAY: its id past the end of the image
        Anc(1, 0, 3, 22),        // CHAR(3)
    })};
    // The layout is 4 null-bitmap bytes, 41 at 4–7, a VARCHAR at 8–13 whose length 9 exceeds its 4
    // bytes of room, 70000 at 14–17, 'xyzw' at 18–21 and 'ok!' at 22–24.
    Bytes image = {0, 0, 0, 0};
    image = Concat(image, LE<std::int32_t>(41));
    image = Concat(image, Bytes{9, 0, 'a', 'b', 'c', 'd'});
    image = Concat(image, LE<std::int32_t>(70000));
    image = Concat(image, Bytes{'x', 'y', 'z', 'w'});
    image = Concat(image, Bytes{'o', 'k', '!'});
    auto r = Record(1, image);
    ASSERT_TRUE(r->SetFormat(140, formats, 2, formats.Latest(140)));
    // Decode without upgrading is enough here, since the record already has the newest format.
    ASSERT_TRUE(r->Decode());
    EXPECT_EQ(r->FieldText(1, true), "41");
    // The VARCHAR with an impossible length becomes NULL instead of being cut.
    EXPECT_TRUE(r->IsFieldNull(2));
    // The 2-byte descriptor does not stop the INTEGER from reading 4 bytes, so 70000 survives. A
    // WrongDataSize error is logged, but the field does not count as failed.
    EXPECT_EQ(r->FieldText(3, true), "70000");
    EXPECT_TRUE(r->IsFieldNull(4));
    EXPECT_TRUE(r->IsFieldNull(5));
    EXPECT_TRUE(r->IsFieldNull(6));
    EXPECT_EQ(r->FieldText(6, true), "NULL");
    // The array field gives the placeholder when the second argument is false, and NULL when it is
    // true.
    EXPECT_EQ(r->FieldText(6, false), msg::kArrayPlaceholder);
    EXPECT_EQ(r->FieldText(7, true), "ok!");
    // Four failed: the VARCHAR, the BIGINT, the DECFLOAT and the ARRAY. Each has a FieldUnreadable
    // message with its class name and its 0-based index.
    EXPECT_EQ(r->FailedFieldCount(), 4);
    EXPECT_EQ(tc.CountInLog(msg::FieldUnreadable("TVCharDataField", 1, 77, 3)), 1);
    EXPECT_EQ(tc.CountInLog(msg::FieldUnreadable("TInt64DataField", 3, 77, 3)), 1);
    EXPECT_EQ(tc.CountInLog(msg::FieldUnreadable("TDecimalFloatDataField", 4, 77, 3)), 1);
    EXPECT_EQ(tc.CountInLog(msg::FieldUnreadable("TArrayDataField", 5, 77, 3)), 1);
    EXPECT_EQ(tc.CountInLog("Error> " + msg::WrongDataSize(2, 4)), 1);
    RecordingSink sink;
    // Null fields send SetNull with whatever parameter index the caller passes, here 5 and 6.
    r->SetFieldParam(2, sink, 5);
    r->SetFieldParam(6, sink, 6);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"5 null", "6 null"}));
}

TEST_F(FieldDecodingTest, NullBitmapAndFormatsOfOlderRecords) {
    // Format 1 had two fields; format 3 dropped the second and added two more.
    formats.formats = {TRDBFormat(140, 1, {Anc(9, 0, 4, 4), Anc(9, 0, 4, 8)}),
                       TRDBFormat(140, 3, {Anc(9, 0, 4, 4), Anc(0, 0, 0, 0), Anc(14, 0, 4, 8), Anc(1, 0, 2, 12)})};
    // Bit 0 of the first bitmap byte is set, so field 0 is NULL even though bytes 4–7 hold 5.
    Bytes image = {0x01, 0, 0, 0};  // field 0 NULL
    image = Concat(image, LE<std::int32_t>(5));
    image = Concat(image, LE<std::int32_t>(6));
    auto r = Record(1, image);
    ASSERT_TRUE(r->SetFormat(140, formats, -1, formats.Latest(140)));
    EXPECT_EQ(r->FormatNumber(), 1);
    EXPECT_TRUE(r->NullBit(0));
    EXPECT_FALSE(r->NullBit(1));
    // Format 1 has only two fields, so bit 2 reads as NULL without touching the bitmap.
    EXPECT_TRUE(r->NullBit(2));  // beyond the record's format: NULL without reading
    ASSERT_TRUE(r->DecodeAndUpgrade());
    ASSERT_EQ(r->FieldCount(), 4u);
    // Field 1, which is 0-based field 0, is NULL from the bitmap and keeps that state through the
    // upgrade.
    EXPECT_EQ(r->FieldText(1, true), "NULL");
    // Format 3 replaces the second field with a type-0 descriptor, so the stored 6 is dropped and
    // the field reports deleted.
    EXPECT_TRUE(r->IsFieldDeleted(2));
    EXPECT_EQ(r->FieldText(2, true), msg::kFieldIsDeleted);
    // AsString on a NULL field throws KorvandelError instead of returning text.
    EXPECT_THROW(r->Field(1).AsString(), KorvandelError);
    RecordingSink sink;
    // A deleted field refuses to set a parameter and returns false.
    EXPECT_FALSE(r->SetFieldParam(2, sink, 0));
    // Fields 3 and 4 were added in format 3 with no stored defaults, so upgrading gives them NULL.
    EXPECT_TRUE(r->IsFieldNull(3));
    EXPECT_TRUE(r->IsFieldNull(4));

    // A data image too short for its null byte.
    auto empty = Record(1, {});
    // A nullptr for the newest format is accepted, and only the record's own format is used.
    ASSERT_TRUE(empty->SetFormat(140, formats, -1, nullptr));
    ASSERT_TRUE(empty->Decode());
    EXPECT_TRUE(empty->IsFieldNull(1));
    // Each field's failed null-flag read repeats the same message, and it is counted once.
    EXPECT_EQ(tc.CountInLog(msg::NullFlagSeek(1, 140)), 1);  // the log writes a repeated message once

    // A format number with no format.
    auto lost = Record(2, image);
    // Format 2 is not in the list, so SetFormat fails and leaves the format number at -1. Decode
    // then fails as well.
    EXPECT_FALSE(lost->SetFormat(140, formats, 4, formats.Latest(140)));
    EXPECT_FALSE(lost->Decode());
    EXPECT_EQ(lost->FormatNumber(), -1);
    EXPECT_EQ(tc.CountInLog(msg::FormatNotFoundAt(140, 4, 77, 3, 2)), 1);
    // Passing -1 instead of 4 produces the shorter FormatNotFound message instead of
    // FormatNotFoundAt.
    EXPECT_FALSE(lost->SetFormat(140, formats, -1, nullptr));
    EXPECT_EQ(tc.CountInLog(msg::FormatNotFound(2, 140)), 1);
}

TEST(DateTimeValues, DayNumbersOfTheSystemAndTheCorrection) {
    // Day 0 lies 15018 days before the system day numbering's zero.
    EXPECT_DOUBLE_EQ(SystemDateTime(0, 0), -15018.0);
    // 432000000 units is half of the 864000000 in a day, so it adds 0.5.
    EXPECT_DOUBLE_EQ(SystemDateTime(15018, 432000000), 0.5);
    // Before the system's zero the time fraction takes the day's sign: day -1 plus a quarter day
    // gives -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(SystemDateTime(15017, 216000000), -1.25);
    EXPECT_EQ(DateText(-642416, DisplayStyle::Machine()), "0100-01-01");
    // h is the 12-hour hour without padding, AP gives PM for 15:04, and yy cuts 2005 to 05.
    EXPECT_EQ(FormatPattern("d/M/yy h:mm AP", 2005, 3, 7, 15, 4, 9, 0), "7/3/05 3:04 PM");
    // Text in single quotes is copied without its quotes and without reading pattern letters in
    // it.
    EXPECT_EQ(FormatPattern("'at' HH'h'", 2005, 3, 7, 9, 4, 9, 0), "at 09h");
    // The C library's formats of a few locales, as the desktop program would meet them.
    struct Case { const char* strftime; const char* pattern; const char* text; };
    // Each strftime code maps to pattern letters. %r expands to hh:mm:ss AP and %T to HH:mm:ss,
    // and characters outside codes pass through. A literal h is quoted, as in HH'h'mm, so it is
    // not read as an hour.
    const Case locales[] = {
        {"%d.%m.%Y", "dd.MM.yyyy", "07.03.2005"},  // de_DE date
        {"%m/%d/%Y", "MM/dd/yyyy", "03/07/2005"},  // en_US date
        {"%r", "hh:mm:ss AP", "03:04:09 PM"},      // en_US time
        {"%T", "HH:mm:ss", "15:04:09"},            // de_DE time
        {"%Y年%m月%d日", "yyyy年MM月dd日", "2005年03月07日"},  // ja_JP date, literal text kept
        {"%Hh%M", "HH'h'mm", "15h04"},
    };
    for (const auto& c : locales) {
        EXPECT_EQ(PatternFromStrftime(c.strftime), c.pattern) << c.strftime;
        const std::string pattern = PatternFromStrftime(c.strftime);
        // Formatting the converted pattern must give the same text the C library's format would
        // give for 2005-03-07 15:04:09.
        EXPECT_EQ(FormatPattern(pattern, 2005, 3, 7, 15, 4, 9, 0), c.text) << c.strftime;
    }
    // Years are never cut to two digits, also where the locale would; quoted literal text is left alone.
    const std::pair<const char*, const char*> widened[] = {
        {"MM/dd/yy", "MM/dd/yyyy"}, {"dd.MM.yyyy", "dd.MM.yyyy"}, {"'yy' y-M-d", "'yy' yyyy-M-d"}, {"yyyyy", "yyyyy"}};
    for (const auto& [pattern, wide] : widened) EXPECT_EQ(FourDigitYears(pattern), wide) << pattern;
    {
        // LC_ALL is saved and restored right after FromEnvironment, before any expectation can
        // fail, so later tests see the original environment.
        const char* saved = std::getenv("LC_ALL");
        const std::string keep = saved ? saved : "";
        setenv("LC_ALL", "C", 1);
        const DisplayStyle c = DisplayStyle::FromEnvironment();
        if (saved) setenv("LC_ALL", keep.c_str(), 1);
        else unsetenv("LC_ALL");
        // The C locale's %m/%d/%y turns into MM/dd/yyyy after the year widening.
        EXPECT_EQ(c.datePattern, "MM/dd/yyyy");  // the C locale's "%m/%d/%y"
        EXPECT_EQ(DateText(59580, c), "01/01/2022");
    }
    // Whatever the environment's locale, its style formats a date and keeps one decimal separator.
    const DisplayStyle environment = DisplayStyle::FromEnvironment();
    EXPECT_FALSE(DateText(0, environment).empty());
    EXPECT_TRUE(environment.decimalSeparator == '.' || environment.decimalSeparator == ',');

    test::TestContext tc;
    FieldDecoding decoding;
    decoding.log = &tc.Log();
    // This is a timestamp field at offset 0, decoded straight from 8 bytes without a record.
    auto field = CreateDataField(Anc(16, 0, 8, 0), decoding);
    // Day 0 with time 0 goes out unchanged as "1 datetime 2 0 0".
    ASSERT_TRUE(field->Decode(Concat(LE<std::int32_t>(0), LE<std::uint32_t>(0))));
    RecordingSink sink;
    field->SetValue(sink, 1);
    // With the correction off, the year-1 day -678575 and time 7 pass through as stored.
    decoding.correction.enabled = false;
    ASSERT_TRUE(field->Decode(Concat(LE<std::int32_t>(-678575), LE<std::uint32_t>(7))));
    field->SetValue(sink, 2);
    // With the correction on and a maximum of 2000-01-01, 2022-01-01 at time 7 goes out as day
    // 51544 (2000-01-01) with time 0.
    decoding.correction.enabled = true;
    decoding.correction.maximum = {2000, 1, 1};
    ASSERT_TRUE(field->Decode(Concat(LE<std::int32_t>(59580), LE<std::uint32_t>(7))));
    field->SetValue(sink, 3);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"1 datetime 2 0 0", "2 datetime 2 -678575 7", "3 datetime 2 51544 0"}));
}

// The machine text of dates and times is written without reading the pattern; it must be the machine
// style's pattern text for every day and time, years before 0 and after 9999 included.
TEST(DateTimeValues, MachineTextIsTheMachinePatternsText) {
    const DisplayStyle machine = DisplayStyle::Machine();
    // The list covers the int32 extremes and both sides of the four-digit-year range: -678575 is
    // 0001-01-01, 2973483 is 9999-12-31, and their neighbours -678576 and 2973484 fall outside it.
    std::vector<std::int32_t> days = {std::numeric_limits<std::int32_t>::min(), -1000000, -678576, -678575, -1, 0, 1,
                                      59580, 2973483, 2973484, 5000000, std::numeric_limits<std::int32_t>::max()};
    // A sweep in steps of 997 days covers every month and leap-year pattern across the whole
    // range.
    for (std::int32_t d = -700000; d < 3000000; d += 997) days.push_back(d);
    // 864000000 is one full day in 1/10000 seconds. It and the larger values test times past the
    // end of a day.
    std::vector<std::uint32_t> times = {0, 1, 9999, 10000, 863999999, 864000000, 4294967295u};
    for (std::uint32_t t = 0; t < 864000000u; t += 7654321) times.push_back(t);
    for (const std::int32_t d : days) {
        // ASSERT stops at the first day whose machine text differs and reports that day.
        ASSERT_EQ(MachineText(DateValue{d}), DateText(d, machine)) << d;
        ASSERT_EQ(MachineText(TimestampValue{d, 123456789}), TimestampText(d, 123456789, machine, false)) << d;
    }
    for (const std::uint32_t t : times) ASSERT_EQ(MachineText(TimeValue{t}), TimeText(t, machine)) << t;
    // 450000000 units is 12.5 hours, which shows as 12:30:00.0000.
    EXPECT_EQ(MachineText(TimestampValue{59580, 450000000}), "2022-01-01 12:30:00.0000");
}

// A descriptor blob with a count prefix: the descriptors, then the number of stored defaults and each one
// as field index, descriptor (offset 0) and value.
Bytes FormatBlob(const std::vector<Bytes>& descriptors, const std::vector<std::pair<int, Bytes>>& defaults) {
    // The blob starts with the 2-byte descriptor count, which makes it a prefixed form such as FB
    // 12.0.
    Bytes blob = LE<std::uint16_t>(static_cast<std::uint16_t>(descriptors.size()));
    for (const auto& d : descriptors) blob = Concat(blob, d);
    // The defaults count follows the last descriptor, and then each default follows as a 2-byte
    // field index and the bytes given.
    blob = Concat(blob, LE<std::uint16_t>(static_cast<std::uint16_t>(defaults.size())));
    for (const auto& [index, value] : defaults) {
        blob = Concat(blob, LE<std::uint16_t>(static_cast<std::uint16_t>(index)));
        blob = Concat(blob, value);
    }
    return blob;
}

TEST(StoredDefaults, ReadFromTheTailAndBoundedByIt) {
    const DescriptorForm form = DescriptorFormOf(ODS_FB_12_0);
    // Three descriptors make 36 bytes, so the defaults tail starts at byte 2 + 36.
    const std::vector<Bytes> fields = {Descriptor12(9, 0, 4, 4), Descriptor12(9, 0, 4, 8), Descriptor12(3, 0, 12, 12, 4)};
    // A default is its own descriptor, with offset 0, followed directly by the value bytes it
    // describes.
    const Bytes seven = Concat(Descriptor12(9, 0, 4, 0), LE<std::int32_t>(7));
    const Bytes text = Concat(Descriptor12(1, 0, 3, 0, 4), Bytes{'a', 'b', 'c'});
    const Bytes whole = FormatBlob(fields, {{1, seven}, {2, text}});
    const auto read = ReadStoredDefaults(whole, form);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].fieldIndex, 1u);
    // Only the value bytes are kept as value, and the default's descriptor is held apart.
    EXPECT_EQ(read[0].value, LE<std::int32_t>(7));
    EXPECT_EQ(read[1].descriptor.DataType(), 1);
    EXPECT_EQ(read[1].value, (Bytes{'a', 'b', 'c'}));

    struct Case { const char* what; Bytes blob; std::size_t kept; bool problem; };
    // A tail cut short or a field index past the format's three fields stops the reading and keeps
    // the defaults read before it. Setting the low byte of the count to 0xFF claims 255 defaults
    // where 2 are stored, so both are kept. A length of 65535 keeps nothing. A problem is reported
    // only where the tail is inconsistent, and not where it is simply absent or empty.
    const Case cases[] = {
        {"no tail at all", Bytes(whole.begin(), whole.begin() + 2 + 36), 0, false},
        {"a tail of none", FormatBlob(fields, {}), 0, false},
        {"a value cut short", Bytes(whole.begin(), whole.end() - 1), 1, true},
        {"a field the format lacks", FormatBlob(fields, {{1, seven}, {3, seven}}), 1, true},
        {"more defaults counted than stored", [&] { Bytes b = whole; b[2 + 36] = 0xFF; return b; }(), 2, true},
        {"a length running far past the blob", FormatBlob(fields, {{2, Concat(Descriptor12(1, 0, 65535, 0), text)}}), 0, true},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(ReadStoredDefaults(c.blob, form, &problem).size(), c.kept) << c.what;
        // The problem text is non-empty exactly when a case is marked as a problem.
        EXPECT_EQ(!problem.empty(), c.problem) << c.what << ": " << problem;
    }
    // Forms without a count prefix keep no defaults.
    EXPECT_TRUE(ReadStoredDefaults(whole, DescriptorFormOf(ODS_FB_11_2)).empty());
}

TEST_F(FieldDecodingTest, FieldsAddedLaterTakeTheFirstStoredDefaultAfterTheRecordsFormat) {
    // Format 1: one field. Format 2 added two NOT NULL fields with defaults (7 and "abc") and a nullable
    // one; format 3 keeps a later default for field 1 (as CURRENT_TIMESTAMP is evaluated again) and
    // none for the nullable field.
    const std::vector<Bytes> wide = {Descriptor12(9, 0, 4, 4), Descriptor12(9, 0, 4, 8), Descriptor12(3, 0, 12, 12, 4),
                                     Descriptor12(9, 0, 4, 28)};
    // Defaults of 7 and then 8 for field 1 show which format's default is taken.
    const Bytes seven = Concat(Descriptor12(9, 0, 4, 0), LE<std::int32_t>(7));
    const Bytes eight = Concat(Descriptor12(9, 0, 4, 0), LE<std::int32_t>(8));
    const Bytes abc = Concat(Descriptor12(1, 0, 3, 0, 4), Bytes{'a', 'b', 'c'});
    const DescriptorForm form = DescriptorFormOf(ODS_FB_12_0);
    // Each format is built from its blob as a database would supply it: the descriptors bounded by
    // the blob, then the defaults tail.
    const auto formatOf = [&](int number, const Bytes& blob) {
        return TRDBFormat(140, number, ReadDescriptors(blob, form, DescriptorCountOf(blob, form)), ReadStoredDefaults(blob, form));
    };
    formats.formats = {formatOf(1, FormatBlob({Descriptor12(9, 0, 4, 4)}, {})),
                       formatOf(2, FormatBlob(wide, {{1, seven}, {2, abc}})),
                       formatOf(3, FormatBlob(wide, {{1, eight}, {2, abc}}))};
    // The record holds only format 1's field, 42 at offset 4, after four bitmap bytes of zero.
    auto r = Record(1, Concat(Bytes{0, 0, 0, 0}, LE<std::int32_t>(42)));
    ASSERT_TRUE(r->SetFormat(140, formats, -1, formats.Latest(140)));
    ASSERT_TRUE(r->DecodeAndUpgrade());
    ASSERT_EQ(r->FieldCount(), 4u);
    EXPECT_EQ(MachineText(r->Field(0).Value()), "42");
    EXPECT_EQ(MachineText(r->Field(1).Value()), "7");  // format 2's, not the newest one's
    // Field 2 takes its default bytes "abc" as stored in the default.
    EXPECT_EQ(std::get<TextValue>(r->Field(2).Value()).bytes, "abc");
    // Field number 4, the nullable field, has no default in any format, so it becomes NULL.
    EXPECT_TRUE(r->IsFieldNull(4));
    EXPECT_EQ(r->FailedFieldCount(), 0);
}

TEST(TextValues, Utf8ConversionOnlyWhenAskedAndValid) {
    test::TestContext tc;
    FieldDecoding decoding;
    decoding.log = &tc.Log();
    // This asks for UTF-8 handoff. Text is marked UTF-8 only if its bytes are valid UTF-8, and
    // otherwise it goes out as 8-bit.
    decoding.exportUtf8 = true;
    auto field = CreateDataField(Anc(1, 0, 2, 0), decoding);
    RecordingSink sink;
    ASSERT_TRUE(field->Decode(Bytes{0xC3, 0xA9}));
    field->SetValue(sink, 0);
    ASSERT_TRUE(field->Decode(Bytes{0xE9, 'x'}));  // Latin-1, no UTF-8
    field->SetValue(sink, 1);
    // Once the field is set to null, it sends SetNull regardless of the bytes decoded before.
    field->SetNull(true);
    field->SetValue(sink, 2);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"0 utf8 \xC3\xA9", "1 8bit \xE9x", "2 null"}));
    // An overlong two-byte form is rejected.
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
    // An encoded UTF-16 surrogate is rejected.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    // A well-formed four-byte sequence is accepted.
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace korvandel
