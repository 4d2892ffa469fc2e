// Where saved metadata folders are found: the monitoring agent's configuration and its snapshot folders,
// the dated name of a folder taken from a live database, and which folders the pick list takes and in
// what order.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "metadata/metadata_snapshots.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can write straight into a folder that does not exist
// yet. Binary mode writes "\r\n" and the byte-order mark exactly as given. The temporary stream
// closes at the end of the statement, so the file is complete before anything reads it.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Flattens each database entry to "server|db" so a whole list can be compared in one check. An
// entry without a server name shows as a leading "|", as in the "|d" case.
std::vector<std::string> Names(const AgentConfig& config) {
    std::vector<std::string> out;
    for (const AgentDatabase& d : config.databases) out.push_back(d.serverName + "|" + d.dbName);
    return out;
}

// Reading stops at the first missing numbered section, so DB4 after the absent DB3 is dropped.
// Inside a section the first value of a key wins. Key and section names match in any letter case,
// and quotes are stripped. The root always comes back ending in a separator: "/srv/agent" becomes
// "/srv/agent/", while "/x/y/" stays as it is.
TEST(AgentConfig, SectionsAreReadAsTheAgentWritesThem) {
    struct Case {
        const char* name;
        std::string ini;
        std::string root;
        std::vector<std::string> databases;
    };
    const Case cases[] = {
        {"root given, list ends at the first missing section",
         "[SERVICE]\nSVOutputRootDir=/srv/agent\n[DB1]\nServerName=alpha\nDBName=/data/a.fdb\n"
         "[DB2]\nServerName=beta\nDBName=b.fdb\n[DB4]\nServerName=lost\nDBName=d.fdb\n",
         "/srv/agent/", {"alpha|/data/a.fdb", "beta|b.fdb"}},
        {"Windows line ends, a byte-order mark, any letter case, quotes and comments",
         "\xEF\xBB\xBF; written by the agent\r\n[service]\r\nsvoutputrootdir = \"/x/y/\" \r\n[db1]\r\nSERVERNAME=h\r\n"
         "dbname='e.fdb'\r\nServerName=second value ignored\r\n",
         "/x/y/", {"h|e.fdb"}},
        {"no root key: the default place", "[DB1]\nServerName=s\nDBName=d\n", kAgentDefaultRoot, {"s|d"}},
        {"an empty root: the default place", "[SERVICE]\nSVOutputRootDir=\n", kAgentDefaultRoot, {}},
        {"keys before any section and lines without '=' are ignored", "ServerName=x\n[DB1]\ngarbage\nDBName=d\n",
         kAgentDefaultRoot, {"|d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so no file from an earlier case is read.
        test::TempDir dir;
        WriteText(dir.File("aconfig.ini"), c.ini);
        const std::optional<AgentConfig> config = ReadAgentConfig(dir.File("aconfig.ini"));
        ASSERT_TRUE(config);
        EXPECT_EQ(config->root, c.root);
        EXPECT_EQ(Names(*config), c.databases);
    }
}

TEST(AgentConfig, MissingFileGivesNoSnapshotsAndAHugeFileIsReadOnlyToItsLimit) {
    test::TempDir dir;
    // A missing file gives no config at all rather than an empty one, and the snapshot search
    // built on it then finds nothing.
    EXPECT_FALSE(ReadAgentConfig(dir.File("aconfig.ini")));
    EXPECT_TRUE(AgentSnapshotFolders(dir.Path().string()).empty());

    // A section beyond the limit is never reached.
    std::string ini = "[DB1]\nServerName=near\nDBName=n\n";
    // Appending kAgentConfigLimit filler characters after DB1 puts the whole of DB2 past the
    // limit, so only "near|n" may survive.
    ini.append(kAgentConfigLimit, ';');
    ini += "\n[DB2]\nServerName=far\nDBName=f\n";
    WriteText(dir.File("aconfig.ini"), ini);
    const std::optional<AgentConfig> config = ReadAgentConfig(dir.File("aconfig.ini"));
    ASSERT_TRUE(config);
    EXPECT_EQ(Names(*config), std::vector<std::string>{"near|n"});
}

TEST(AgentConfig, SnapshotsAreTheSubfoldersOfEachDatabasesMetadataFolder) {
    test::TempDir program;
    test::TempDir root;
    WriteText(program.File("aconfig.ini"), "[SERVICE]\nSVOutputRootDir=" + root.Path().string() +
                                               "\n[DB1]\nServerName=srv:3050\nDBName=/data/emp.fdb\n"
                                               "[DB2]\nServerName=other\nDBName=none.fdb\n");
    // The folder path is built from the config: ':' in "srv:3050" and each '/' in "/data/emp.fdb"
    // become '_' under root/server/database/Metadata. DB2 has no such folder and adds nothing.
    const fs::path base = root.Path() / "srv_3050" / "_data_emp.fdb" / "Metadata";
    fs::create_directories(base / "2024.05.17_09h05m03s");
    fs::create_directories(base / "2023.01.02_10h00m00s");
    WriteText(base / "notes.txt", "a file is no snapshot");
    // The list comes back in name order, with 2023 first, even though the 2024 folder was created
    // first. The plain file notes.txt is not listed.
    EXPECT_EQ(AgentSnapshotFolders(program.Path().string()),
              (std::vector<std::string>{(base / "2023.01.02_10h00m00s").string(), (base / "2024.05.17_09h05m03s").string()}));
}

TEST(DatedFolderName, PadsEveryPart) {
    // Year padded to four digits ("0987") and every other part to two. The seventh value (999 or
    // 0) does not appear in the name.
    EXPECT_EQ(DatedFolderName({2024, 5, 17, 9, 5, 3, 999}), "2024.05.17_09h05m03s");
    EXPECT_EQ(DatedFolderName({987, 12, 31, 23, 59, 59, 0}), "0987.12.31_23h59m59s");
}

TEST(MetadataSnapshotList, TakesFoldersWithADatabaseNameOnceInNameOrder) {
    test::TempDir dir;
    const fs::path zeta = dir.Path() / "zeta", alpha = dir.Path() / "alpha", bare = dir.Path() / "bare";
    WriteText(zeta / "database.txt", "zeta.fdb");
    // The trailing "\r\n" is trimmed from the database name, as the expected "Alpha.fdb" below
    // shows.
    WriteText(alpha / "database.txt", "Alpha.fdb\r\n");
    WriteText(bare / "metadata.xml", "<metadata/>");
    fs::create_directories(dir.Path() / "beta");
    WriteText(dir.Path() / "beta" / "database.txt", "beta.fdb");
    // A known moment, to see the snapshot column tell it.
    const std::chrono::sys_seconds moment{std::chrono::sys_days{std::chrono::year{2021} / 3 / 4} + std::chrono::hours{5} +
                                          std::chrono::minutes{6}};
    // Pins zeta's write time to a known moment, so its 'written' column can be checked at the end.
    fs::last_write_time(zeta, std::chrono::file_clock::from_sys(moment));

    MetadataSnapshotList list;
    EXPECT_TRUE(list.Add(zeta.string()));
    EXPECT_TRUE(list.Add(alpha.string()));
    EXPECT_FALSE(list.Add(bare.string()));                      // no "database.txt"
    EXPECT_FALSE(list.Add((dir.Path() / "missing").string()));  // not there at all
    EXPECT_FALSE(list.Add((dir.Path() / "ZETA").string() + "/"));  // listed, letter case and separator aside
    // The ".." form names the same folder as alpha in another case, so it counts as a duplicate
    // and is refused.
    EXPECT_FALSE(list.Add((dir.Path() / "x" / ".." / "Alpha").string()));
    EXPECT_TRUE(list.Add((dir.Path() / "beta").string()));

    std::vector<std::string> databases, folders;
    // Rows come in folder-name order (alpha, beta, zeta), not in the order they were added.
    for (const MetadataSnapshot& row : list.Rows()) {
        databases.push_back(row.database);
        folders.push_back(row.folder);
    }
    EXPECT_EQ(databases, (std::vector<std::string>{"Alpha.fdb", "beta.fdb", "zeta.fdb"}));
    EXPECT_EQ(folders, (std::vector<std::string>{alpha.string(), (dir.Path() / "beta").string(), zeta.string()}));
    // IndexOf matches a folder ignoring letter case, and gives -1 for a folder that was refused.
    EXPECT_EQ(list.IndexOf((dir.Path() / "BETA").string()), 1);
    EXPECT_EQ(list.IndexOf(bare.string()), -1);

    // The expected text is built in the local time zone with the same "%Y-%m-%d %H:%M:%S" layout,
    // so the check holds in any zone. Row 2 is zeta.
    const std::time_t secs = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&secs, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(SnapshotTimeText(list.Rows()[2].written), expected);
}

}  // namespace
}  // namespace korvandel
