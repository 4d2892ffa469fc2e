// The SQL written from record formats and the model's tables: column types, the CREATE TABLE text with
// its comments and notes, names made fit for SQL, and DDL from a database whose field names are lost.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include "metadata/database_session.h"
#include "metadata/ddl.h"
#include "metadata/sql_names.h"
#include "storage/ods.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// A descriptor in the 16-byte form, which alone carries a precision.
TFormatBlobAnc Wide(int code, int subType, int scale, int length, int precision = 0) {
    // Byte 1 holds the type code and byte 2 the scale as a signed byte, so -3 is stored as 0xFD.
    // Byte 3 holds the precision, and bytes 4-5 and 6-7 the length and sub type, low byte first.
    // Byte 0 and bytes 8 to 15 stay zero.
    std::array<std::uint8_t, 16> b{};
    b[1] = static_cast<std::uint8_t>(code);
    b[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(scale));
    b[3] = static_cast<std::uint8_t>(precision);
    b[4] = static_cast<std::uint8_t>(length & 0xFF);
    b[5] = static_cast<std::uint8_t>(length >> 8);
    b[6] = static_cast<std::uint8_t>(subType & 0xFF);
    b[7] = static_cast<std::uint8_t>((subType >> 8) & 0xFF);
    return TFormatBlobAnc(b, 16);
}
TFormatBlobAnc Narrow(int code, int subType, int scale, int length) {
    return TFormatBlobAnc::Make(DescriptorFormOf(ODS_FB_12_0), code, scale, length, subType, 0);
}

TEST(DdlTypes, TheTypeTableAndTheExactNumericRules) {
    struct Case {
        TFormatBlobAnc d;
        OdsVersion ods;
        const char* type;
    };
    // Sub type 1 gives NUMERIC and 2 gives DECIMAL. The narrow form has no precision, so 18 digits
    // are declared, while a wide descriptor's own precision is used, as in NUMERIC(9,3). Code 19
    // with sub type 0 is BIGINT except under ODS_IB_16_0 and ODS_IB_18_0. An empty expectation
    // means no declaration comes from the descriptor alone.
    const Case cases[] = {
        {Narrow(9, 1, -2, 4), ODS_FB_12_0, "NUMERIC(18,2)"},
        {Narrow(8, 2, -1, 2), ODS_FB_12_0, "DECIMAL(18,1)"},
        {Narrow(12, 0, 0, 8), ODS_FB_12_0, "DOUBLE PRECISION"},
        {Narrow(12, 1, -2, 8), ODS_FB_12_0, "DOUBLE PRECISION"},
        {Wide(9, 1, -3, 4, 9), ODS_IB_12_0, "NUMERIC(9,3)"},
        {Wide(19, 2, -4, 8, 15), ODS_IB_12_0, "DECIMAL(15,4)"},
        {Narrow(19, 0, 0, 8), ODS_FB_12_0, "BIGINT"},
        {Wide(19, 0, 0, 8), ODS_IB_16_0, "NUMERIC (18,0)"},
        {Wide(19, 0, 0, 8), ODS_IB_18_0, "NUMERIC (18,0)"},
        {Wide(19, 0, 0, 8), ODS_IB_15_0, "BIGINT"},
        {Narrow(8, 0, 0, 2), ODS_FB_12_0, "SMALLINT"},
        {Narrow(9, 0, 2, 4), ODS_FB_12_0, "INTEGER"},  // a positive scale keeps the plain type
        {Narrow(11, 0, 0, 4), ODS_FB_12_0, "FLOAT"},
        {Narrow(14, 0, 0, 4), ODS_FB_12_0, "DATE"},
        {Narrow(15, 0, 0, 4), ODS_FB_12_0, "TIME"},
        {Narrow(16, 0, 0, 8), ODS_FB_12_0, "TIMESTAMP"},
        {Narrow(17, 1, 0, 8), ODS_FB_12_0, "BLOB SUB_TYPE 1 SEGMENT SIZE 80"},  // its sub type kept
        {Narrow(17, 0, 0, 8), ODS_FB_12_0, "BLOB SUB_TYPE 0 SEGMENT SIZE 80"},
        {Narrow(18, 0, 0, 8), ODS_FB_12_0, ""},  // an array's declaration needs its domain: the column plan's
        {Narrow(20, 0, 0, 1), ODS_IB_12_0, "BOOLEAN"},
        {Narrow(21, 0, 0, 1), ODS_FB_12_0, "BOOLEAN"},
        {Narrow(24, 0, 0, 16), ODS_FB_13_0, "INT128"},
        {Narrow(7, 0, 0, 4), ODS_FB_12_0, ""},
    };
    for (const Case& c : cases) {
        // The message names the descriptor's code, sub type and scale so a failing row can be
        // found.
        EXPECT_EQ(ColumnTypeText(c.d, c.ods), c.type) << "code " << c.d.DataType() << " sub " << c.d.SubType() << " scale "
                                                      << c.d.Scale();
    }
}

TEST(DdlTypes, TextColumnsDeclareCharactersOfTheirSetWhenTheSetIsKnown) {
    const int utf8 = CharsetIdByName("utf8");
    ASSERT_EQ(utf8, 4);
    // UTF8 takes four bytes per character, so 20 bytes give CHAR(5). A VARCHAR's descriptor length
    // of 12 gives VARCHAR(10), so two of those bytes are not characters.
    EXPECT_EQ(ColumnTypeText(Narrow(1, utf8, 0, 20), ODS_FB_12_0, utf8), "CHAR(5) CHARACTER SET UTF8");
    EXPECT_EQ(ColumnTypeText(Narrow(3, 0, 0, 12), ODS_FB_12_0, 0), "VARCHAR(10) CHARACTER SET NONE");
    EXPECT_EQ(ColumnTypeText(Narrow(3, 53, 0, 12), ODS_FB_12_0, 53), "VARCHAR(10) CHARACTER SET WIN1252");
    // No set known, or a length no whole number of its characters fills: the bytes, said so.
    EXPECT_EQ(ColumnTypeText(Narrow(3, 0, 0, 12), ODS_FB_12_0, -1),
              "VARCHAR(10) /* length in bytes: character set -1 is unknown */");
    // 21 bytes are no whole number of four-byte characters, so the length stays in bytes with a
    // note.
    EXPECT_EQ(ColumnTypeText(Narrow(1, utf8, 0, 21), ODS_FB_12_0, utf8),
              "CHAR(21) /* length in bytes: character set 4 is unknown */");
    // The descriptor's own set first, then the domain's, then the database's.
    EXPECT_EQ(TextColumnCharset(Narrow(1, utf8, 0, 4), 53, 0), utf8);
    // Set 250 in the descriptor is passed over for the domain's 53, then for the database's 0 when
    // the domain has none, and -1 when all three are unknown.
    EXPECT_EQ(TextColumnCharset(Narrow(1, 250, 0, 4), 53, 0), 53);
    EXPECT_EQ(TextColumnCharset(Narrow(1, 250, 0, 4), -1, 0), 0);
    EXPECT_EQ(TextColumnCharset(Narrow(1, 250, 0, 4), -1, -1), -1);
}

// A column source that knows only field names. Every domain character set is unknown (-1) and the
// database's is 4.
class Names : public DdlColumnSource {
public:
    explicit Names(std::map<int, std::string> names) : names_(std::move(names)) {}
    std::string FieldNameById(int, int fieldId) override {
        const auto it = names_.find(fieldId);
        return it == names_.end() ? std::string() : it->second;
    }
    int DomainCharset(int, int) override { return -1; }
    int DefaultCharset() override { return 4; }

private:
    std::map<int, std::string> names_;
};

TEST(DdlGetSql, RemovedFieldsBecomeCommentsAndUnknownTypesTheirStoredBytes) {
    // Field 0 is an INTEGER, field 1 has code 0 and is printed as a removed field, and field 2 has
    // the unknown code 37, so its 4 stored bytes go in a BLOB.
    const TRDBFormat format(130, 3, {Narrow(9, 0, 0, 4), Narrow(0, 0, 0, 0), Narrow(37, 0, 0, 4)});
    const std::string expected =
        "/*This DDL based on rdb$formats data and does not match exact structure...*/\r\n"
        "create table \"T\" (\r\n"
        "\"A\" INTEGER,\r\n"
        "\"B\" BLOB SUB_TYPE 0 SEGMENT SIZE 80 /* converted: type code 37 is unknown here; each value's 4 stored bytes "
        "in a BLOB */\r\n"
        "/* 1: rdb$descriptor type dtype_null (removed field) */\r\n"
        ");\r\n"
        "/* Relation 130, format 3: found 2 fields in system tables, rdb$descriptor blob has 3 entries. */\r\n";
    {
        test::TestContext tc;
        Names named({{0, "A"}, {2, "B"}});
        // Two names are found for three descriptor entries, which the closing note reports.
        EXPECT_EQ(GetSQL(format, "T", SqlNames({true}), 130, named, {ODS_FB_12_0, false, &tc.Log(), {}}), expected);
        EXPECT_EQ(tc.CountInLog("GetSQL: Relation 130, format 3: found 2 fields"), 1);
        EXPECT_EQ(tc.CountInLog("Relation 130, column \"B\" converted: type code 37"), 1) << tc.LogText();
        // The removed field is logged only when the second option is true, as in the next call.
        EXPECT_EQ(tc.CountInLog("is dtype_null (removed field)"), 0) << "only with \"Log deleted fields\"";
    }
    test::TestContext tc;
    Names unnamed({});
    // Without names, the unnamed columns are numbered over the columns alone: the removed slot 1
    // takes no number, so field 2 is UNKFLD_2.
    const std::string text = GetSQL(format, "T", SqlNames({true}), 130, unnamed, {ODS_FB_12_0, true, &tc.Log(), {}});
    EXPECT_NE(text.find("\"UNKFLD_1\" INTEGER"), std::string::npos) << text;
    EXPECT_NE(text.find("\"UNKFLD_2\" BLOB SUB_TYPE 0"), std::string::npos) << text;
    EXPECT_NE(text.find("entries. For 2 of them field-name was not detected! */"), std::string::npos) << text;
    EXPECT_EQ(tc.CountInLog("Not found field name in RelationFields for position 0 of relation 130"), 1);
    EXPECT_EQ(tc.CountInLog("is dtype_null (removed field). Skipped!"), 1);
}

TEST(DdlGetSql, ColumnsAreSeparatedAndUnnamedOnesNumberedInOrder) {
    // A VARCHAR of 42 bytes in set 4 gives (42 - 2) / 4 = 10 characters.
    const TRDBFormat format(200, 1, {Narrow(9, 0, 0, 4), Narrow(3, 4, 0, 42), Narrow(16, 0, 0, 8)});
    Names names({{1, "Middle"}});
    // Without quoting, UNKFLD names stay bare. The mixed-case name and the table name with a space
    // are still quoted, since otherwise they would not parse as one identifier.
    const std::string text = GetSQL(format, "tab le", SqlNames({false}), 200, names, {ODS_FB_12_0, false, nullptr, {}});
    EXPECT_NE(text.find("create table \"tab le\" (\r\nUNKFLD_1 INTEGER,\r\n\"Middle\" VARCHAR(10) CHARACTER SET UTF8,\r\n"
                        "UNKFLD_2 TIMESTAMP\r\n);"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("/* Relation"), std::string::npos) << "every descriptor is a column: no note";
    // A format with no descriptors gives no text at all.
    EXPECT_EQ(GetSQL(TRDBFormat(200, 1, {}), "T", SqlNames({true}), 200, names, {}), "");
}

TEST(DdlNames, EveryNameReachesTheParserAsOneIdentifier) {
    struct Case {
        std::string name;
        bool quote;
        std::string written;
    };
    // Without quoting, a name stays bare only if it is upper case, starts with no digit, has only
    // letters, digits, $ and _, and is no reserved word. A double quote is doubled inside quotes,
    // and NUL and other control bytes become _.
    const Case cases[] = {
        {"CUSTOMER", true, "\"CUSTOMER\""},
        {"CUSTOMER", false, "CUSTOMER"},
        {"RDB$X_1", false, "RDB$X_1"},
        {"a\"b", true, "\"a\"\"b\""},
        {"a\"b", false, "\"a\"\"b\""},
        {"two words", false, "\"two words\""},
        {"lower", false, "\"lower\""},
        {"1ST", false, "\"1ST\""},
        {"F(X)", false, "\"F(X)\""},
        {"DATE", false, "\"DATE\""},
        {"VALUE", false, "\"VALUE\""},
        {std::string("A\0B", 3), true, "\"A_B\""},
        {"X\x01\x1f", false, "X__"},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlNames({c.quote}).Write(c.name), c.written) << c.name;

    test::TestContext tc;
    const SqlNames logged({true}, &tc.Log());
    EXPECT_EQ(logged.Write(std::string("A\0B\x7f", 4)), "\"A_B_\"");
    // Both control bytes, NUL and 0x7F, are logged, once each.
    EXPECT_EQ(tc.CountInLog("holds the control byte"), 2);
}

TEST(DdlNames, NamesAreCutToTheDestinationEnginesLimit) {
    test::TestContext tc;
    const std::string long40(40, 'N');
    const SqlNames fb3(NameRulesFor(ODS_FB_12_0, false), &tc.Log());
    // 40 bytes are cut to the 31-byte limit, and the cut is logged once.
    EXPECT_EQ(fb3.Write(long40), std::string(31, 'N'));
    EXPECT_EQ(tc.CountInLog("longer than the engine's limit of 31 bytes"), 1);
    // Cut at a character boundary: 30 ASCII bytes then a two-byte letter does not fit in 31.
    EXPECT_EQ(fb3.Clean(std::string(30, 'a') + "ä"), std::string(30, 'a'));
    // From Firebird 4 the limit is 63 characters, whatever their bytes.
    std::string umlauts;
    for (int i = 0; i < 70; ++i) umlauts += "ä";
    const SqlNames fb4(NameRulesFor(ODS_FB_13_0, true));
    // 63 two-byte characters make 126 bytes.
    EXPECT_EQ(fb4.Clean(umlauts).size(), 63u * 2);
    EXPECT_EQ(NameRulesForOdsMajor(12, true).maxLength, 31u);
    // Major 12 and ODS_IB_18_0 both keep the 31-byte limit.
    EXPECT_EQ(NameRulesFor(ODS_IB_18_0, true).maxLength, 31u);
}

TEST(DdlNames, TheReservedWordsAreTheOnesTheEngineRefusesBare) {
    // Every word of the list, bare and as SQL is written without quoting, as a column name; and a few
    // words that only look reserved.
    std::vector<std::string> words(ReservedWords().begin(), ReservedWords().end());
    const std::vector<std::string> plain = {"NAME", "COMMENT", "WINDOW", "KEY", "TYPE", "SOURCE"};
    words.insert(words.end(), plain.begin(), plain.end());
    test::TempDir dir;
    // SET BAIL OFF lets isql go on past each CREATE TABLE the engine refuses, so one script tries
    // every word.
    std::string script = "CREATE DATABASE '" + dir.File("words.fdb") + "';\nSET BAIL OFF;\n";
    const SqlNames bare({false});
    for (std::size_t i = 0; i < words.size(); ++i) {
        script += "CREATE TABLE B" + std::to_string(i) + " (" + words[i] + " INTEGER);\n";
        script += "CREATE TABLE W" + std::to_string(i) + " (" + bare.Write(words[i]) + " INTEGER);\n";
    }
    script += "COMMIT;\nSHOW TABLES;\n";
    const std::string file = dir.File("words.sql");
    std::ofstream(file) << script;
    // The tables SHOW TABLES lists are read as whitespace-separated words. A missing B table means
    // the engine refused the bare word, which must happen exactly for the reserved words. Every W
    // table must exist, since Write quotes what needs it.
    const auto run = test::RunProgram("isql-fb", {"-q", "-i", file});
    std::set<std::string> made;
    std::istringstream out(run.out);
    for (std::string name; out >> name;) made.insert(name);
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(made.count("B" + std::to_string(i)) == 0, IsReservedWord(words[i])) << words[i];
        EXPECT_EQ(made.count("W" + std::to_string(i)), 1u) << words[i] << " written as " << bare.Write(words[i]);
    }
}

TEST(DdlNames, SystemMadeConstraintNames) {
    // Only INTEG_ followed by digits counts, in either case and with leading zeros. An empty
    // number, a trailing letter, any prefix or a hyphen does not.
    for (const char* name : {"INTEG_1", "integ_42", "INTEG_007"}) EXPECT_TRUE(IsSystemConstraintName(name)) << name;
    for (const char* name : {"INTEG_", "INTEG_1A", "PK_INTEG_1", "INTEG-1", "XINTEG_1"}) {
        EXPECT_FALSE(IsSystemConstraintName(name)) << name;
    }
}

TEST(DdlScripts, GeneratorTexts) {
    EXPECT_EQ(GeneratorScript("G", -5, SqlNames({true})), "CREATE GENERATOR \"G\";\r\nSET GENERATOR \"G\" TO -5;");
    // Bare mode still quotes a name with a space and doubles its quotes; the largest 64-bit value
    // is written in full.
    EXPECT_EQ(SetGeneratorLine("seq \"x\"", 9223372036854775807LL, SqlNames({false})),
              "SET GENERATOR \"seq \"\"x\"\"\" TO 9223372036854775807;");
}

// A copy of an engine-made database with every data page of one relation zeroed.
std::string WithRelationZeroed(test::TempDir& dir, const std::string& fixture, int relationId, std::size_t pageSize) {
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture(fixture));
    int zeroed = 0;
    // Only whole pages are scanned; a tail shorter than a page is left as it is.
    for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize) {
        const int relation = bytes[at + 20] | (bytes[at + 21] << 8);
        // A page is zeroed when its first byte is 5 and the relation word at offset 20, low byte
        // first, matches.
        if (bytes[at] == 5 && relation == relationId) {
            std::fill_n(bytes.begin() + static_cast<long>(at), pageSize, 0);
            ++zeroed;
        }
    }
    // Zeroing nothing would test nothing, so the fixture not matching throws.
    if (zeroed == 0) throw std::runtime_error("no data page of relation " + std::to_string(relationId));
    return dir.Write("wounded.fdb", bytes);
}

TEST(DdlModel, LostRelationFieldsStillGiveTheTableFromItsFormat) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    test::TempDir dir;
    DatabaseSession db(tc.Ctx());
    // Relation 5's pages are zeroed in types.fdb with 4096-byte pages; the table's text must still
    // come from its format.
    ASSERT_TRUE(db.OpenDatabase({WithRelationZeroed(dir, "types.fdb", 5, 4096)}));
    const std::string ddl = db.DdlText(128);
    EXPECT_NE(ddl.find("create table \"ALL_TYPES\" (\r\n\"UNKFLD_1\" INTEGER,\r\n\"UNKFLD_2\" SMALLINT,"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("\"UNKFLD_23\" BLOB SUB_TYPE 0 SEGMENT SIZE 80\r\n);"), std::string::npos) << ddl;
    // The domains are gone with it: text columns take the set their descriptors name.
    EXPECT_NE(ddl.find("\"UNKFLD_16\" CHAR(5) CHARACTER SET UTF8,"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("\"UNKFLD_20\" CHAR(3) CHARACTER SET ISO8859_1,"), std::string::npos) << ddl;
    // Each of the at least 23 columns whose name is lost logs a miss.
    EXPECT_GE(tc.CountInLog("Not found field name in RelationFields for position"), 23);
}

TEST(DdlModel, TheRelationListsTextsFollowQuoteNamesAndTheFixedComments) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenDatabase({test::EngineFixture("names.fdb")}));
    // A relation id the session does not know gives the fixed text instead of DDL.
    EXPECT_EQ(db.DdlText(9999), "/* Not available! */");
    EXPECT_NE(db.DdlText(129).find("create table \"CHILD\" (\r\n\"ID\" INTEGER,"), std::string::npos);
    tc.Opts().quoteNames = false;
    // The texts are built when the list is filled, so it is filled again after the option changes.
    // "value" keeps its quotes because it is lower case.
    db.FillRelationList();
    // The source's own precision: NUMERIC(9,2), not the descriptor's 18.
    EXPECT_NE(db.DdlText(129).find("create table CHILD (\r\nID INTEGER,\r\nPARENT_ID INTEGER,\r\n\"value\" NUMERIC(9,2),"),
              std::string::npos)
        << db.DdlText(129);
    // Every relation, system ones too, once they are shown.
    tc.Opts().showAllRels = true;
    db.FillRelationList();
    EXPECT_EQ(db.DdlText(6), "/* DDL for system table is not available! */");
    // The last argument picks the fixed text: 1 a view, 2 an external table, 4 and 5 a temporary
    // table. Relation 127 with 0 is a system table.
    EXPECT_EQ(db.Model().ExtractSQLForRelation(130, "V", SqlNames({true}), 1), "/* DDL for view is not available! */");
    EXPECT_EQ(db.Model().ExtractSQLForRelation(130, "E", SqlNames({true}), 2), "/* DDL for external table is not available! */");
    EXPECT_EQ(db.Model().ExtractSQLForRelation(130, "G", SqlNames({true}), 4), "/* DDL for temporary table is not available! */");
    EXPECT_EQ(db.Model().ExtractSQLForRelation(130, "G", SqlNames({true}), 5), "/* DDL for temporary table is not available! */");
    EXPECT_EQ(db.Model().ExtractSQLForRelation(127, "X", SqlNames({true}), 0), "/* DDL for system table is not available! */");
    // "Do Not Create DDL and indices list": no texts, no script.
    tc.Opts().doNotCreateDDL = true;
    // Both lists are filled again, so the option takes effect on the texts and the index script.
    db.FillRelationList();
    db.FillIndicesList();
    EXPECT_TRUE(db.DdlTexts().empty());
    EXPECT_TRUE(db.IndicesScript().empty());
    EXPECT_EQ(db.DdlText(129), "/* Not available! */");
}

}  // namespace
}  // namespace korvandel
