// Page header, header page layouts and the structural page kinds, on pages built byte by byte.
#include <gtest/gtest.h>

#include "storage/basic_page.h"
#include "storage/gdb_file.h"
#include "storage/header_page.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// Builds a zeroed page of the given size with the page type in byte 0 and the flags in byte 1, the
// only header bytes every test needs set.
TBuffer PageBytes(std::size_t size, std::uint8_t type, std::uint8_t flags = 0) {
    TBuffer b;
    b.SetSize(static_cast<std::int64_t>(size));
    std::fill(b.Data(), b.Data() + size, 0);
    b.Data()[0] = type;
    b.Data()[1] = flags;
    return b;
}

// Being a void helper, a failed ASSERT returns only from Put; the calling test keeps running with
// the failure recorded.
template <class T>
void Put(TBuffer& b, std::size_t offset, T v) {
    ASSERT_TRUE(PutLE<T>(b.Bytes(), offset, v));
}

TEST(BasicPage, HeaderFieldsFlagsAndTypeFilter) {
    TBuffer bytes = PageBytes(1024, 200, 0x91);
    Put<std::uint16_t>(bytes, 2, 12345);
    Put<std::uint32_t>(bytes, 8, 77);
    Put<std::uint32_t>(bytes, 12, 5);
    TBasicPage page(bytes, 5, nullptr);
    EXPECT_EQ(page.StoredType(), 200);
    // Type 200 is kept as is by StoredType(), while Type() filters it to 0.
    EXPECT_EQ(page.Type(), 0);
    EXPECT_EQ(page.Checksum(), 12345);
    EXPECT_EQ(page.SequenceWord(), 77u);
    EXPECT_EQ(page.PageNumberWord(), 5u);
    // Flags are numbered from 1 at the low bit: 0x91 sets bits 0, 4 and 7, so flags 1, 5 and 8 are
    // on.
    EXPECT_TRUE(page.IsFlagSet(1));
    EXPECT_TRUE(page.IsFlagSet(5));
    EXPECT_TRUE(page.IsFlagSet(8));
    EXPECT_FALSE(page.IsFlagSet(2));
    page.SetFlag(5, false);
    // Clearing flag 5 removes 0x10, so 0x91 becomes 0x81.
    EXPECT_EQ(page.Flags(), 0x81);
    page.SetFlag(1, true);  // already set: nothing changes
    EXPECT_EQ(page.Flags(), 0x81);
    page.SetFlag(2, true);
    EXPECT_EQ(page.Flags(), 0x83);
    page.WriteHeader();
    // WriteHeader stores the decoded flags back into byte 1 of the page data.
    EXPECT_EQ(page.Data()[1], 0x83);
    // A 10-byte buffer cannot hold the page header, so decoding throws.
    EXPECT_THROW(TBasicPage(PageBytes(10, 5), 1, nullptr), PageDecodeError);
    EXPECT_EQ(PageKindName(7), "Index (B-tree) page");
    EXPECT_EQ(PageKindName(42), "Unrecognized page [42]");
}

// Header page bytes with distinct values in every field of one variant.
struct HeaderCase {
    HeaderVariant variant;
    OdsVersion ods;
    // Byte offsets of each field for one variant; a nonzero high offset holds a 16-bit word that
    // lands above bit 31 of the matching 32-bit transaction number.
    std::size_t minor, pages, nextHeader, oit, oat, next, ost, days, time;
    std::size_t highOit, highOat, highNext, highOst;  // 0: no high part
    bool wide;                                         // 8-byte transaction numbers
};

TEST(HeaderPage, EveryVariantReadsItsOwnOffsets) {
    const HeaderCase cases[] = {
        {HeaderVariant::A, ODS_FB_11_2, 62, 20, 24, 28, 32, 36, 76, 44, 48, 0, 0, 0, 0, false},
        {HeaderVariant::B, ODS_FB_12_0, 64, 20, 24, 28, 32, 36, 72, 44, 48, 126, 128, 124, 130, false},
        {HeaderVariant::C, ODS_FB_13_1, 64, 20, 24, 28, 32, 36, 72, 44, 48, 122, 124, 120, 126, false},
        {HeaderVariant::D, ODS_IB_17_0, 20, 56, 60, 24, 32, 40, 48, 68, 72, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        TBuffer b = PageBytes(4096, 1);
        Put<std::uint16_t>(b, 16, 4096);
        Put<std::uint16_t>(b, 18, static_cast<std::uint16_t>(OdsMajor(c.ods)));
        Put<std::uint16_t>(b, c.minor, static_cast<std::uint16_t>(OdsMinor(c.ods)));
        Put<std::uint32_t>(b, c.pages, 3);
        Put<std::uint32_t>(b, c.nextHeader, 9);
        const std::size_t lows[] = {c.oit, c.oat, c.next, c.ost};
        const std::size_t highs[] = {c.highOit, c.highOat, c.highNext, c.highOst};
        for (int i = 0; i < 4; ++i) {
            if (c.wide) {
                // Wide layouts store full 64-bit numbers; the 7 << 40 part shows that bits above
                // 32 are read.
                Put<std::uint64_t>(b, lows[i], (std::uint64_t{7} << 40) + 100 + i);
            } else {
                Put<std::uint32_t>(b, lows[i], 100 + i);
                // A high word of 1 + i adds (1 + i) << 32; e.g. variant B's oldest interesting
                // stores 100 at 28 and 1 at 126, which decode to 4294967396.
                if (highs[i]) Put<std::uint16_t>(b, highs[i], static_cast<std::uint16_t>(1 + i));
            }
        }
        Put<std::uint32_t>(b, c.days, 40587 + 1);  // 1970-01-02
        // The time counts ten-thousandths of a second: 13:14:15 is 47655 s, stored as 476550000.
        Put<std::uint32_t>(b, c.time, (13 * 3600 + 14 * 60 + 15) * 10000u);
        test::TempDir dir;
        // Through a real volume, so that the header is what an open decided.
        test::TestContext tc;
        const std::string path = dir.Write("h.fdb", test::Bytes(b.Data(), b.Data() + b.Size()));
        bool ask = false;
        OdsVersion ods = c.ods;
        TGDBFile volume(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
        const THeaderPage h(volume, 0, c.ods);
        EXPECT_EQ(h.Variant(), c.variant);
        EXPECT_EQ(h.PageSize(), 4096);
        EXPECT_EQ(h.OdsMinor(), OdsMinor(c.ods));
        EXPECT_EQ(h.PagesRelationPage(), 3u);
        EXPECT_EQ(h.NextHeaderPage(), 9u);
        const std::uint64_t got[] = {h.OldestInteresting(), h.OldestActive(), h.NextTransactionNumber(), h.OldestSnapshot()};
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t expected = c.wide ? (std::uint64_t{7} << 40) + 100 + i
                                                  : (highs[i] ? (std::uint64_t{1} + i) << 32 : 0) + 100 + i;
            EXPECT_EQ(got[i], expected) << i;
        }
        const DateTime created = h.CreationDateTime();
        EXPECT_EQ(IsoDateTime(created), "1970-01-02T13:14:15");
        // CreationDate carries the time of day as a fraction of a day: 47655 / 86400 ≈ 0.5516
        // added to the day value for 1970-01-02.
        EXPECT_NEAR(h.CreationDate(), 25570 + (13 * 3600 + 14 * 60 + 15) / 86400.0, 1e-9);
    }
}

TEST(HeaderPage, DialectBackupAndSetters) {
    test::TestContext tc;
    auto make = [&](OdsVersion ods, std::size_t flagsOffset, std::uint16_t flags) {
        TBuffer b = PageBytes(1024, 1);
        Put<std::uint16_t>(b, 16, 1024);
        Put<std::uint16_t>(b, 18, static_cast<std::uint16_t>(OdsMajor(ods)));
        Put<std::uint16_t>(b, flagsOffset, flags);
        // Each file is named after its ODS major word, so the three volumes share the test
        // directory without clashing.
        return tc.Dir().Write("h" + std::to_string(OdsMajor(ods)) + ".fdb", test::Bytes(b.Data(), b.Data() + 1024));
    };
    bool ask = false;
    OdsVersion ods = ODS_10_1;
    TGDBFile a(tc.Ctx(), make(ODS_10_1, 42, 0x0D01), ask, ods, VolumeAccess::ReadOnly);
    THeaderPage ha(a, 0, ODS_10_1);
    EXPECT_EQ(ha.Dialect(), 3);
    // The backup state is the 0x0C00 bits of the flags word: 0x0D01 & 0x0C00 = 0x0C00 = 3072, a
    // value with no name.
    EXPECT_EQ(ha.BackupState(), 3072);
    EXPECT_STREQ(BackupStateName(ha.BackupState()), "Unknown");
    ha.SetBackupState(0);
    // Only those bits are cleared, so 0x0D01 becomes 0x0101.
    EXPECT_EQ(ha.FlagsWord(), 0x0101);
    EXPECT_EQ(ha.BackupState(), 0);
    ha.SetNextTransactionNumber((std::uint64_t{1} << 32) + 5);
    EXPECT_EQ(ha.NextTransactionNumber(), 5u);  // variant A keeps 32 bits only
    ha.WriteHeader();
    EXPECT_EQ(DecodeLE<std::uint32_t>(ha.Data() + 36), 5u);
    EXPECT_EQ(DecodeLE<std::uint16_t>(ha.Data() + 42), 0x0101);

    ods = ODS_FB_12_0;
    TGDBFile b(tc.Ctx(), make(ODS_FB_12_0, 42, 0x0810), ask, ods, VolumeAccess::ReadOnly);
    THeaderPage hb(b, 0, ODS_FB_12_0);
    EXPECT_EQ(hb.Dialect(), 3);
    // 0x0810 & 0x0C00 gives 0x0800 = 2048.
    EXPECT_EQ(hb.BackupState(), 2048);
    EXPECT_FALSE(hb.IsEncrypted());
    hb.SetNextTransactionNumber((std::uint64_t{1} << 32) + 5);
    hb.WriteHeader();
    EXPECT_EQ(DecodeLE<std::uint32_t>(hb.Data() + 36), 5u);
    // Variant B keeps the high part apart: (1 << 32) + 5 writes 5 at 36 and 1 at 124.
    EXPECT_EQ(DecodeLE<std::uint16_t>(hb.Data() + 124), 1);

    ods = ODS_IB_16_0;
    TGDBFile d(tc.Ctx(), make(ODS_IB_16_0, 109, 0x01), ask, ods, VolumeAccess::ReadOnly);
    THeaderPage hd(d, 0, ODS_IB_16_0);
    EXPECT_EQ(hd.Dialect(), 3);
    // In this InterBase layout the flags 0x01 still read as backup state 3072, and the setter
    // below leaves it unchanged.
    EXPECT_EQ(hd.BackupState(), 3072);
    hd.SetBackupState(0);
    EXPECT_EQ(hd.BackupState(), 3072);
}

TEST(HeaderPage, LayoutFollowsTheDecidedVersionNotTheDamagedWord) {
    test::TestContext tc;
    TBuffer b = PageBytes(8192, 1);
    Put<std::uint16_t>(b, 16, 8192);
    Put<std::uint16_t>(b, 18, 0x800B);     // the page claims Firebird 2.x
    Put<std::uint32_t>(b, 36, 50);         // next transaction, low part
    Put<std::uint16_t>(b, 124, 2);         // its high part in the ODS 12 layout
    Put<std::uint32_t>(b, 76, 1234);       // where the older layout keeps the oldest snapshot
    Put<std::uint32_t>(b, 72, 40);         // where ODS 12 keeps it
    const std::string path = tc.Dir().Write("h.fdb", test::Bytes(b.Data(), b.Data() + b.Size()));
    bool ask = false;
    OdsVersion ods = ODS_FB_12_0;  // what the user confirmed at open
    TGDBFile volume(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
    THeaderPage h(volume, 0, volume.Ods());
    EXPECT_EQ(h.Variant(), HeaderVariant::B);
    // Low part 50 at 36 and high part 2 at 124 give (2 << 32) + 50 = 8589934642.
    EXPECT_EQ(h.NextTransactionNumber(), (std::uint64_t{2} << 32) + 50);
    // The oldest snapshot comes from offset 72 (40), not 76 (1234).
    EXPECT_EQ(h.OldestSnapshot(), 40u);
}

TEST(PointerPage, CountIsBoundedByThePage) {
    TBuffer b = PageBytes(1024, kPagePointer);
    Put<std::uint16_t>(b, 24, 0);
    TDataPointerPage empty(b, 3, nullptr);
    EXPECT_TRUE(empty.dataPages.empty());

    Put<std::uint32_t>(b, 16, 2);
    Put<std::uint32_t>(b, 20, 99);
    Put<std::uint16_t>(b, 24, 60000);  // far more slots than 1024 bytes hold
    Put<std::uint16_t>(b, 26, 130);
    for (std::uint32_t i = 0; i < 248; ++i) Put<std::uint32_t>(b, 32 + 4 * i, 1000 + i);
    TDataPointerPage full(b, 3, nullptr);
    EXPECT_TRUE(full.truncated);
    // (1024 - 32) / 4 = 248 four-byte slots fit after the 32-byte start, so the count of 60000 is
    // cut to 248 and truncated is set.
    EXPECT_EQ(full.dataPages.size(), 248u);
    // The last kept slot holds 1000 + 247.
    EXPECT_EQ(full.dataPages.back(), 1247u);
    EXPECT_EQ(full.relationId, 130);

    // Adding a number without raising the count writes the number and leaves the count.
    Put<std::uint16_t>(b, 24, 2);
    TDataPointerPage two(b, 3, nullptr);
    two.dataPages.push_back(4242);
    two.WriteHeader();
    EXPECT_EQ(DecodeLE<std::uint16_t>(two.Data() + 24), 2);
    // The added number lands in the third slot, at 32 + 2 * 4 = 40.
    EXPECT_EQ(DecodeLE<std::uint32_t>(two.Data() + 32 + 8), 4242u);
}

TEST(IndexPages, RootCountAndNodeWalkByVersion) {
    TBuffer root = PageBytes(1024, kPageIndexRoot);
    Put<std::uint16_t>(root, 16, 131);
    EXPECT_EQ(TIndexRootPage(root, 4, nullptr).IndexCount(), 0);
    Put<std::uint16_t>(root, 18, 1000);  // 1000 descriptors cannot fit: only the whole ones are kept
    TIndexRootPage many(root, 4, nullptr);
    // (1024 - 20) / 12 = 83 whole 12-byte descriptors fit after the 20-byte start.
    EXPECT_EQ(many.IndexCount(), (1024 - 20) / 12);
    EXPECT_EQ(many.RelationId(), 131);

    TBuffer page = PageBytes(1024, kPageIndex);
    Put<std::uint32_t>(page, 16, 7);
    Put<std::uint32_t>(page, 20, 6);
    Put<std::uint16_t>(page, 28, 140);
    Put<std::uint16_t>(page, 30, 5000);  // longer than the page
    // With version 0x000A the length of 5000 is checked against the 1024-byte page and decoding
    // throws.
    EXPECT_THROW(TIndexPage(page, 9, nullptr, 0x000A), PageDecodeError);
    // With 0x800B the same bytes decode without throwing.
    const TIndexPage fb2(page, 9, nullptr, 0x800B);
    EXPECT_EQ(fb2.RightSibling(), 7u);
    EXPECT_EQ(fb2.LeftSibling(), 6u);
    EXPECT_EQ(fb2.RelationId(), 140);
    Put<std::uint16_t>(page, 30, 40);  // three nodes of 6 bytes, no key bytes, end at 52
    EXPECT_NO_THROW(TIndexPage(page, 9, nullptr, 0x000A));
}

TEST(GeneratorPage, VectorStartDependsOnTheLayout) {
    TBuffer b = PageBytes(1024, kPageGenerator);
    Put<std::int64_t>(b, 24, -5);
    Put<std::int64_t>(b, 32, 77);
    // 0x800C reads the vector from offset 24 and 0x800B from 32, so index 0 gives -5 for one and
    // 77 for the other.
    const TGeneratorPage fb3(b, 2, nullptr, 0x800C);
    const TGeneratorPage fb2(b, 2, nullptr, 0x800B);
    EXPECT_EQ(fb3.GeneratorValue64(0), -5);
    EXPECT_EQ(fb3.GeneratorValue64(1), 77);
    EXPECT_EQ(fb2.GeneratorValue64(0), 77);
    // The 32-bit read of the same slot gives the low part, 77.
    EXPECT_EQ(fb2.GeneratorValue32(0), 77);
    // (1024 - 32) / 8 = 124 slots.
    EXPECT_EQ(fb2.Capacity64(), (1024u - 32) / 8);
    // Index 124, one past the last slot, and the wrapped size_t -1 both throw instead of reading
    // outside the page.
    EXPECT_THROW(fb2.GeneratorValue64(fb2.Capacity64()), PageDecodeError);
    EXPECT_THROW(fb2.GeneratorValue64(static_cast<std::size_t>(-1)), PageDecodeError);
}

}  // namespace
}  // namespace korvandel
