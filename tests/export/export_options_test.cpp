// The export options' presets, the substitution definitions, and the constraint handling around a whole
// export against a destination made by the engine.
#include <gtest/gtest.h>

#include <fstream>

#include "constraints/families.h"
#include "destination/client_library.h"
#include "destination/connect_form.h"
#include "destination/dm_data.h"
#include "export/export_options.h"
#include "export/subst_values.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using F = ExportConstraintOptions::Flag;

TEST(ExportOptions, ThePresetsSetEveryFlag) {
    // Index by index: restored, integrity, not managed; a = not (s and o).
    for (const bool s : {false, true}) {
        for (const bool o : {false, true}) {
            const bool a = !(s && o);
            const auto restored = ApplyPreset(ExportPreset::MoreRestoredData, s, o).flags;
            const auto integrity = ApplyPreset(ExportPreset::MoreDataIntegrity, s, o).flags;
            const auto none = ApplyPreset(ExportPreset::NotManage, s, o).flags;
            // Each preset gives 22 flags. The last two copy s and o as passed, and the first and
            // fourth are a, which is true unless both s and o are set.
            const std::array<bool, 22> expectedRestored = {a, true, false, a, true, true, false, true, true, true, true,
                                                           false, true, true, true, false, false, false, true, false, s, o};
            // More data integrity differs from more restored data only at indices 2, 15, 16 and
            // 19, which it turns on.
            std::array<bool, 22> expectedIntegrity = expectedRestored;
            for (std::size_t i : {2u, 15u, 16u, 19u}) expectedIntegrity[i] = true;
            // Not manage clears every flag except the two that are passed through.
            std::array<bool, 22> expectedNone{};
            expectedNone[20] = s;
            expectedNone[21] = o;
            EXPECT_EQ(restored, expectedRestored) << s << o;
            EXPECT_EQ(integrity, expectedIntegrity) << s << o;
            EXPECT_EQ(none, expectedNone) << s << o;
        }
    }
    EXPECT_EQ(PresetOfKind(0), ExportPreset::MoreRestoredData);
    EXPECT_EQ(PresetOfKind(1), ExportPreset::MoreDataIntegrity);
    EXPECT_EQ(PresetOfKind(3), ExportPreset::NotManage);
}

TEST(ExportOptions, SubstitutionDefinitionsFollowTheFileFormat) {
    TSubstValues values;
    values.LoadFromText(
        "; a comment = not a pair\r\n"
        "CURRENT_DATE=2000-01-01 ; what old rows get\n"
        "x\n"
        "=no key\n"
        "no value at all\n"
        "Current_Date=1999-12-31\n"
        "USER=''\n"
        "EMPTY=\n"
        " spaced = kept \n");
    // Five pairs count. A line needs an '=' with a non-empty key and must not start with ';', so
    // "x", "=no key" and the line without '=' drop out. The second spelling of current_date is
    // still counted.
    EXPECT_EQ(values.Count(), 5u);
    // A ';' after the value starts a comment that is cut off, but the blank before it stays.
    EXPECT_EQ(values.Lookup("current_date"), "2000-01-01 ") << "the first pair wins, letter case ignored";
    EXPECT_EQ(values.Lookup("USER"), "''");
    EXPECT_EQ(values.Lookup("EMPTY"), "");
    // Neither keys nor values are trimmed.
    EXPECT_EQ(values.Lookup(" spaced "), " kept ");
    // A key with no pair comes back unchanged.
    EXPECT_EQ(values.Lookup("UNKNOWN_KEY"), "UNKNOWN_KEY");
    EXPECT_EQ(SubstitutionLabel(values.Count()), "[loaded 5 pair]");
    test::TempDir dir;
    // A file that isn't there fails the load and leaves none of the pairs loaded from the earlier
    // text.
    EXPECT_FALSE(values.LoadFromFile(dir.File("missing.properties")));
    EXPECT_EQ(values.Count(), 0u);
    // A default's literal: quotes taken off and doubled ones made single, NULL as NULL, the rest as written.
    using K = DefaultLiteral::Kind;
    const struct {
        const char* source;
        K kind;
        const char* text;
    } defaults[] = {{"  DEFAULT 'abc' ", K::Quoted, "abc"}, {"DEFAULT 'it''s'", K::Quoted, "it's"},
                    {"default ''", K::Quoted, ""},        {"DEFAULT ''''", K::Quoted, "'"},
                    {"DEFAULT NULL", K::Null, ""},         {"default null", K::Null, ""},
                    {"DEFAULT CURRENT_DATE", K::Other, "CURRENT_DATE"}, {"DEFAULT 0", K::Other, "0"},
                    {"DEFAULT", K::Other, ""},             {"DEFAULT 'unclosed", K::Other, "'unclosed"}};
    // Blanks around the DEFAULT clause are skipped, and NULL is recognised in either letter case.
    // A bare DEFAULT gives empty Other text, and an unclosed quote is kept as written.
    for (const auto& d : defaults) {
        const DefaultLiteral got = ParseDefault(d.source);
        EXPECT_EQ(got.kind, d.kind) << d.source;
        EXPECT_EQ(got.text, d.text) << d.source;
    }
}

// The user at the destination dialog: the embedded engine, the file, one press.
class Embedded : public fb::ConnectDialogDriver {
public:
    explicit Embedded(std::string path) : path_(std::move(path)) {}
    // Ignores its middle argument and fills the form the same way on every call: the server type,
    // the linked client library, then the destination path. The press's result is returned as the
    // dialog's.
    bool Run(fb::ConnectForm& form, const std::string&, const std::function<bool()>& press) override {
        fb::ChooseServerType(form, fb::ServerType::Integrated3, "");
        form.library = fb::LinkedClientPath();
        form.dbPath = path_;
        return press();
    }

private:
    std::string path_;
};

TEST(ExportOptions, AroundAnExportTheKindsGoOffAndComeBackCleaned) {
    test::TestContext tc;
    const std::string path = tc.Dir().File("dest.fdb");
    // isql-fb builds the destination. D has a foreign key to M and a check on Q, and M already
    // holds ID 1, so a row referring to 1 has its parent.
    std::ofstream(tc.Dir().File("make.sql"))
        << "CREATE DATABASE '" << path << "';\n"
        << "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY);\n"
        << "CREATE TABLE D (ID INTEGER NOT NULL, M_ID INTEGER, Q INTEGER, CONSTRAINT FK_D FOREIGN KEY (M_ID) "
        << "REFERENCES M (ID), CONSTRAINT CK_Q CHECK (Q >= 0));\nCOMMIT;\nINSERT INTO M VALUES (1);\nCOMMIT;\n";
    // A nonzero exit stops the test before any connection is tried.
    ASSERT_EQ(test::RunProgram("isql-fb", {"-q", "-b", "-i", tc.Dir().File("make.sql")}).exitCode, 0);
    fb::TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    dm.SetConstraintsFactory(MakeConstraintsFactory(tc.Ctx()));
    Embedded dialog(path);
    bool quote = true;
    // The connect dialog runs through the driver above, and the value left in quote afterwards
    // sets name quoting.
    ASSERT_TRUE(dm.RunConnectDialog(dialog, 3, 0x800C, 0, true, "", path, quote)) << tc.LogText();
    tc.Opts().quoteNames = quote;
    ConstraintFamilies families(dm);
    ASSERT_NE(families.Registry(), nullptr);
    // Reads one count from the export destination. A query that returns no row gives -1.
    const auto count = [&](const std::string& sql) {
        fb::Transaction t(*dm.ExportDataBase(), fb::Tpb::ReadOnly);
        fb::Statement s(t, sql);
        s.Open();
        return s.Fetch() ? std::stoll(s.Row()[0].text) : -1;
    };

    const ExportConstraintOptions options = ApplyPreset(ExportPreset::MoreDataIntegrity, false, false);
    // After deactivation neither constraint is listed and no column of D is flagged NOT NULL, so
    // the rows below can go in.
    DeactivateBeforeExport(options, families, tc.Ctx());
    EXPECT_EQ(count("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME in ('FK_D', 'CK_Q')"), 0);
    EXPECT_EQ(count("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'D' and RDB$NULL_FLAG = 1"), 0);
    {
        // What a recovery brings: a row without its id, an orphan, a row that fails the check, a good row.
        fb::Transaction t(*dm.ExportDataBase(), fb::Tpb::ServerDefault);
        for (const char* row : {"(NULL, 1, 1)", "(2, 9, 1)", "(3, 1, -1)", "(4, 1, 1)"}) {
            fb::Statement(t, std::string("INSERT INTO D VALUES ") + row).Execute();
        }
        t.Commit();
    }
    ReactivateAfterExport(options, families, tc.Ctx());
    // The NULL and the failed check are deleted and their constraints are back; the orphan stays, and a plain
    // index stands in for its key.
    EXPECT_EQ(count("select count(*) from D"), 2);
    EXPECT_EQ(count("select count(*) from D where ID in (2, 4)"), 2);
    EXPECT_EQ(count("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'CK_Q'"), 1);
    EXPECT_EQ(count("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'D' and RDB$FIELD_NAME = 'ID' "
                    "and RDB$NULL_FLAG = 1"),
              1);
    EXPECT_EQ(count("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'FK_D'"), 0);
    // The temporary index's name begins with the fixed prefix, and exactly one exists, for the one
    // foreign key.
    EXPECT_EQ(count("select count(*) from RDB$INDICES where RDB$INDEX_NAME starting with 'TARNWIDGE$TEMPFK_'"), 1);
    // Each of these steps must have been logged at least once across the two calls.
    for (const char* line : {"Deactivate triggers", "Deactivate FK", "Activate not null constraints",
                             "Delete inconsistent records for not null constraints",
                             "Delete inconsistent records for check constraints", "Activate FK constraints",
                             "Create temporary indexes for Foreign Keys"}) {
        EXPECT_GE(tc.CountInLog(line), 1) << line;
    }
    dm.CloseDestination();
}

}  // namespace
}  // namespace korvandel
