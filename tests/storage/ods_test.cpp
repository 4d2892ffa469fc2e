/*
 * Checks the table of known ODS versions and its helpers. The table holds 19 entries with distinct
 * versions and display names, and each entry must parse back from its display name and from its
 * "major.minor" word text. A set 0x8000 bit in the major word picks the Firebird name over the
 * InterBase one, text outside the table is rejected, and page sizes are accepted for the six sizes
 * from 1024 to 32768 but not for values such as 0, 512 or 65536.
 */
#include "storage/ods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvandel {
namespace {

TEST(OdsTable, NineteenDistinctVersionsInDisplayOrder) {
    const auto table = KnownOdsVersions();
    ASSERT_EQ(table.size(), 19u);
    std::set<OdsVersion> versions;
    std::set<std::string> names;
    for (const auto& info : table) {
        EXPECT_TRUE(versions.insert(info.version).second) << info.constant;
        EXPECT_TRUE(names.insert(info.displayName).second) << info.displayName;
        EXPECT_EQ(ParseKnownOds(info.displayName), info.version);
        // OdsWords prints the major and minor words in decimal, so ODS_FB_12_0 with major 0x800C
        // gives "32780.0", which must parse back to the same version.
        EXPECT_EQ(ParseKnownOds(OdsWords(info.version)), info.version);
    }
    EXPECT_STREQ(table.front().displayName, "FB 1.0/IB 6.0 (ODS 10.0)");
    EXPECT_STREQ(table[5].displayName, "Firebird 3.0 (ODS 12.0)");
    EXPECT_STREQ(table.back().displayName, "Interbase 2020 (ODS 18.0)");
}

TEST(OdsTable, FlagBitSeparatesFirebirdFromInterBase) {
    EXPECT_EQ(OdsMajor(ODS_FB_12_0), 0x800Cu);
    EXPECT_STREQ(OdsDisplayName(MakeOds(0x800C, 0)), "Firebird 3.0 (ODS 12.0)");
    EXPECT_STREQ(OdsDisplayName(MakeOds(0x000C, 0)), "Interbase 2007 (ODS 12.0)");
    // Majors 13 and 14 without the 0x8000 bit are not in the table and fall back to the prompt
    // text, as does version 0.
    EXPECT_STREQ(OdsDisplayName(MakeOds(0x000D, 0)), "Choose proper version of ODS");
    EXPECT_STREQ(OdsDisplayName(MakeOds(0x000E, 0)), "Choose proper version of ODS");
    EXPECT_STREQ(OdsDisplayName(0), "Choose proper version of ODS");
    EXPECT_EQ(OdsWords(ODS_FB_12_0), "32780.0");
}

TEST(OdsTable, ParsingAcceptsOnlyVersionsOfTheTable) {
    const char* rejected[] = {"", "13.0", "9.1", "32780", "32780.", ".0", "32780.0x", "x", "Firebird 3.0", "-1.0",
                              "Choose proper version of ODS"};
    for (const char* text : rejected) EXPECT_FALSE(ParseKnownOds(text).has_value()) << text;
    // 32781 is 0x800D, the 0x8000 bit plus major 13, with minor 1.
    EXPECT_EQ(ParseKnownOds("32781.1"), ODS_FB_13_1);
    EXPECT_EQ(ParseKnownOds("8.2"), ODS_IB_8_2);
}

TEST(PageSizes, OnlyTheSixEngineSizes) {
    for (std::uint32_t s : {1024u, 2048u, 4096u, 8192u, 16384u, 32768u}) EXPECT_TRUE(IsValidPageSize(s));
    for (std::uint32_t s : {0u, 512u, 3000u, 65535u, 65536u}) EXPECT_FALSE(IsValidPageSize(s));
}

}  // namespace
}  // namespace korvandel
