// korvandel-cli metadata save and save-live, and --metadata: a folder saved from a healthy database
// stands in for system relations that are destroyed, judged by the engine's own rows and format blobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "cli/engine_oracle.h"
#include "destination/fb_client.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using oracle::EngineTable;

constexpr int kRelationFields = 5;  // RDB$RELATION_FIELDS
constexpr int kRelations = 6;       // RDB$RELATIONS
constexpr int kFormats = 8;         // RDB$FORMATS

// Zeroes every data page of the relations in a copy of the file; how many pages each lost.
std::map<int, int> ZeroDataPages(const std::string& file, const std::vector<int>& relations) {
    // The whole file is read into memory, changed there and written back in one piece.
    test::Bytes bytes = test::ReadFileBytes(file);
    // The page size is the little-endian 16-bit value at offset 16 of the header, and the loop
    // walks the file at that stride.
    const std::size_t pageSize = bytes.at(16) | (bytes.at(17) << 8);
    std::map<int, int> zeroed;
    // Only whole pages are visited: a trailing partial page is left alone, and a file shorter than
    // one page gives an empty map.
    for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize) {
        // The relation id is the little-endian 16-bit value at offsets 20 and 21 of each page.
        const int relation = bytes[at + 20] | (bytes[at + 21] << 8);
        // A page is zeroed only when its first byte is 5 and its relation is in the list; all
        // other pages are kept.
        if (bytes[at] != 5 || std::find(relations.begin(), relations.end(), relation) == relations.end()) continue;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), pageSize, 0);
        ++zeroed[relation];
    }
    // The file is overwritten in place, so callers pass a copy (here wounded.fdb) and never a
    // fixture.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
    // A listed relation that had no matching page does not appear in the map at all, which is why
    // the caller checks count.
    return zeroed;
}

TEST(CliMetadataTest, AFolderSavedFromTheHealthyFileBringsBackDestroyedSystemRelations) {
    for (const char* name : {"types.fdb", "versions.fdb"}) {
        SCOPED_TRACE(name);
        // files.engine is read by the engine for the expected rows, and files.ours by the command.
        const oracle::Copies files(name);
        std::vector<EngineTable> tables;
        // The expected rows of every user table are read from the healthy copy before any damage
        // is done.
        for (const auto& table : oracle::UserTables(files.engine)) tables.push_back(oracle::ReadEngineTable(files.engine, table));
        ASSERT_GE(tables.size(), 2u);

        const test::CliRunner cli;
        const std::string folder = (files.dir.Path() / "md").string();
        const auto saved = cli.Run({"metadata", "save", files.ours, "--out", folder, "--json"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        for (const char* entry : {"database.txt", "metadata.xml", "generators.sql", "RDBFORMATS"}) {
            EXPECT_TRUE(fs::exists(fs::path(folder) / entry)) << entry;
        }
        // A second save asks before writing into the folder it filled.
        const auto again = cli.Run({"metadata", "save", files.ours, "--out", folder});
        // The refusal names --yes as the flag that allows overwriting the folder.
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("--yes"), std::string::npos) << again.err;

        // The damage goes on a new copy, so files.ours stays the healthy source the folders were
        // saved from.
        const std::string wounded = files.dir.Copy(files.ours, "wounded.fdb");
        const auto zeroed = ZeroDataPages(wounded, {kRelationFields, kRelations, kFormats});
        // Each of the three relations must have lost at least one page; otherwise the dumps below
        // would prove nothing.
        for (const int r : {kRelationFields, kRelations, kFormats}) ASSERT_GT(zeroed.count(r), 0u) << r;

        // Without the folder the relations lose their names.
        const fs::path blind = files.dir.Path() / "blind";
        // The exit code is not checked here. The only claim is that no CSV named after a user
        // table is written.
        cli.Run({"dump", wounded, "--out", blind.string()});
        for (const EngineTable& t : tables) EXPECT_FALSE(fs::exists(blind / (t.name + ".csv"))) << t.name;

        // The folder saved from the file and the one the engine gives through the client serve alike.
        const std::string live = (files.dir.Path() / "live").string();
        // save-live reads the metadata from the engine through the client library instead of from
        // the file's pages.
        const auto fromEngine = cli.Run({"metadata", "save-live", files.engine, "--out", live});
        ASSERT_EQ(fromEngine.exitCode, 0) << fromEngine.err;
        // Both folders must give CSVs equal to the engine rows read before the damage.
        for (const std::string& md : {folder, live}) {
            SCOPED_TRACE(md);
            // Each folder dumps into its own directory, csv-md and csv-live, so the two results
            // cannot mix.
            const fs::path out = files.dir.Path() / ("csv-" + fs::path(md).filename().string());
            const auto dumped = cli.Run({"dump", wounded, "--metadata", md, "--out", out.string()});
            EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
            for (const EngineTable& t : tables) {
                SCOPED_TRACE(t.name);
                oracle::ExpectCsvEqualsEngine(t, oracle::CheckCsv(t, oracle::ReadCsvFile((out / (t.name + ".csv")).string())));
            }
        }
    }
}

TEST(CliMetadataTest, AFolderThatCanNotBeAttachedStopsTheCommand) {
    test::TempDir dir;
    const test::CliRunner cli;
    const auto r = cli.Run({"relations", test::EngineFixture("page4k.fdb"), "--metadata", dir.File("none")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(msg::kNoMetadataFiles), std::string::npos) << r.err;
}

// The rows of a query through the client library, each column as text or bytes.
std::vector<std::vector<fb::ColumnValue>> Query(const std::string& database, int dialect, const std::string& sql) {
    // The query attaches, reads every row in a read-only transaction, commits and detaches. The
    // transaction and statement live in an inner scope so they are destroyed before Detach runs.
    fb::ConnectParams params;
    params.database = database;
    params.dialect = dialect;
    auto connection = fb::Connection::Attach(params);
    std::vector<std::vector<fb::ColumnValue>> rows;
    {
        fb::Transaction transaction(*connection, fb::Tpb::ReadOnly);
        fb::Statement statement(transaction, sql);
        statement.Open();
        while (statement.Fetch()) rows.push_back(statement.Row());
        statement.Close();
        transaction.Commit();
    }
    connection->Detach();
    return rows;
}

// Every "SET GENERATOR name TO value;" line of a script against the value the engine gives that name.
void ExpectGeneratorLinesAreTheEngines(const std::string& script, const std::string& database, int dialect, std::size_t lines) {
    // regex_match needs the whole line to fit. The name is captured as written, quotes included,
    // and the value as a signed integer.
    static const std::regex line(R"(SET GENERATOR (.+) TO (-?\d+);)");
    std::size_t seen = 0;
    std::istringstream in(script);
    for (std::string text; std::getline(in, text);) {
        // A trailing carriage return is dropped so that CRLF scripts still match.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        ++seen;
        // The name is passed to gen_id just as the script wrote it, so a quoted name reaches the
        // engine quoted.
        const auto rows = Query(database, dialect, "select gen_id(" + m[1].str() + ", 0) from rdb$database");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].text, m[2].str()) << text;
    }
    // Lines that are not SET GENERATOR lines are ignored. The matching ones must number exactly
    // the count expected.
    EXPECT_EQ(seen, lines) << script;
}

TEST(CliMetadataTest, SaveLiveWritesTheEnginesFormatBlobsNamesAndGeneratorValues) {
    const oracle::Copies files("names.fdb");
    const test::CliRunner cli;
    const std::string folder = (files.dir.Path() / "live").string();
    const auto r = cli.Run({"metadata", "save-live", files.engine, "--out", folder, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::size_t blobs = 0;
    for (const auto& row : Query(files.engine, 3, "select rdb$relation_id, rdb$format, rdb$descriptor from rdb$formats")) {
        // Only rows with a non-null, non-empty descriptor are expected to have a file.
        if (row[2].null || row[2].text.empty()) continue;
        ++blobs;
        // The files are named "<relation id>-<format>.blob" under RDBFORMATS, for example
        // 128-1.blob for format 1 of relation 128.
        const fs::path file = fs::path(folder) / "RDBFORMATS" / (row[0].text + "-" + row[1].text + ".blob");
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(test::ReadFileText(file.string()), row[2].text) << file;
    }
    ASSERT_GT(blobs, 0u);
    // The folder holds exactly those blobs, with no extra files.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(fs::path(folder) / "RDBFORMATS"),
                                                     fs::directory_iterator())),
              blobs);

    // The names the engine has, odd ones included, read back from the folder.
    test::TestContext tc;
    TExtMetadata ext(tc.Ui(), tc.Log(), DescriptorForm{16, true});
    ASSERT_TRUE(ext.Load(folder, true));
    EXPECT_EQ(ext.SQLDialect(), "3");
    EXPECT_EQ(ext.CharSet(), "UTF8");
    std::vector<std::string> names;
    // The comparison is ordered: names come out in the order Relations() yields them and must
    // equal UserTables in that order.
    for (const auto& [id, rel] : ext.Relations()) names.push_back(rel.name);
    EXPECT_EQ(names, oracle::UserTables(files.engine));
    std::size_t fields = 0;
    for (const auto& row : Query(files.engine, 3,
                                 "select r.rdb$relation_id, f.rdb$field_id, trim(f.rdb$field_name) from rdb$relation_fields f "
                                 "join rdb$relations r on r.rdb$relation_name = f.rdb$relation_name "
                                 "where coalesce(r.rdb$system_flag, 0) = 0")) {
        ++fields;
        // Each user field must be found by relation id and field id, with the name the engine
        // trims.
        EXPECT_EQ(ext.FieldNameByNo(std::stoi(row[0].text), std::stoi(row[1].text)), row[2].text);
    }
    // No field beyond those the engine lists may be loaded.
    EXPECT_EQ(ext.Fields().size(), fields);

    // Quoted names in dialect 3 are what the engine reads back as that generator.
    const std::size_t generators = std::stoul(
        Query(files.engine, 3, "select count(*) from rdb$generators where coalesce(rdb$system_flag, 0) = 0").at(0).at(0).text);
    ASSERT_GT(generators, 0u);
    ExpectGeneratorLinesAreTheEngines(test::ReadFileText(folder + "/generators.sql"), files.engine, 3, generators);
}

TEST(CliMetadataTest, SaveLiveInDialectOneWritesRegularNamesBareAndSkipsTheOthers) {
    struct Case {
        const char* fixture;
        std::size_t lines;      // generator values written
        bool skippedReported;   // a name dialect 1 can not write
    };
    // dialect1.fdb has one generator that dialect 1 can write. In names.fdb no line is written and
    // the skip is reported.
    for (const Case& c : {Case{"dialect1.fdb", 1, false}, Case{"names.fdb", 0, true}}) {
        SCOPED_TRACE(c.fixture);
        const oracle::Copies files(c.fixture);
        const test::CliRunner cli;
        const std::string folder = (files.dir.Path() / "live").string();
        const auto r = cli.Run({"metadata", "save-live", files.engine, "--dialect", "1", "--out", folder});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string script = test::ReadFileText(folder + "/generators.sql");
        // A dialect 1 script must hold no double quote, so a name needing quotes is left out
        // rather than quoted.
        EXPECT_EQ(script.find('"'), std::string::npos) << script;
        ExpectGeneratorLinesAreTheEngines(script, files.engine, 1, c.lines);
        // The skip message appears exactly when the case expects it, never by accident in the
        // other case.
        EXPECT_EQ(r.err.find("is not a regular identifier") != std::string::npos, c.skippedReported) << r.err;
    }
}

}  // namespace
}  // namespace korvandel
