/*
 * Helpers for repair tests that judge the command line's fix against the engine's own tools. A
 * damaged database is made by patching a fixture's bytes in memory; pages are found by their type
 * byte and relation number. gfix, isql and a gbak backup and restore give the engine's verdict and
 * row counts. FixAndCheckUndo runs fix, checks that undo restores the damaged bytes exactly, and
 * then writes the repaired bytes back so the test can go on with them.
 */
#include "cli/repair_oracle.h"

#include <filesystem>
#include <fstream>

#include "cli/cli_json.h"
#include "cli/engine_oracle.h"
#include "storage/byte_reader.h"

namespace korvandel::repair_oracle {

namespace fs = std::filesystem;
using nlohmann::json;

std::string DamagedCopy(const test::CliRunner& cli, const std::string& fixture, const std::string& name,
                        const std::function<void(test::Bytes&)>& patch) {
    // The whole fixture is read, the patch changes the bytes in memory, and the result is written
    // under name in the runner's directory.
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture(fixture));
    patch(bytes);
    return cli.Dir().Write(name, bytes);
}

std::uint8_t* PageAt(test::Bytes& bytes, std::size_t page) { return bytes.data() + page * kPage; }

// A page's first byte is its type. A negative relation matches any relation; otherwise the 16-bit
// little-endian value at relationAt must equal it. The integer division leaves out any partial
// page at the end.
std::vector<std::size_t> PagesOf(const test::Bytes& bytes, std::uint8_t type, int relation, std::size_t relationAt) {
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < bytes.size() / kPage; ++p) {
        const std::uint8_t* page = bytes.data() + p * kPage;
        if (page[0] != type) continue;
        if (relation >= 0 && DecodeLE<std::uint16_t>(page + relationAt) != relation) continue;
        pages.push_back(p);
    }
    return pages;
}

std::string Gfix(const std::string& db) {
    // The output and the error text are joined so that a caller can search both.
    const auto r = test::RunEngineToolOnCopy("gfix", {"-v", "-full"}, {db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out + r.err;
}

long long Count(const std::string& db, const std::string& table) {
    const test::EngineCopies copy({db});
    const auto rows = oracle::Isql(copy.Primary()).Query("select count(*) as N from " + table + ";\n");
    // An empty answer gives -1. The table name is used as given, without quoting.
    return rows.empty() ? -1 : std::stoll(rows.front().at("N"));
}

std::map<std::string, long long> RestoredCounts(const std::string& db, const std::vector<std::string>& tables) {
    const test::TempDir dir;
    const test::EngineCopies copy({db});
    const std::string backup = dir.File("backup.fbk");
    const std::string restored = dir.File("restored.fdb");
    const auto b = test::RunEngineTool("gbak", {"-b", copy.Primary(), backup});
    EXPECT_EQ(b.exitCode, 0) << b.out << b.err;
    // Any "ERROR" in the backup's output fails the test, even when the exit code is 0.
    EXPECT_EQ((b.out + b.err).find("ERROR"), std::string::npos) << b.out << b.err;
    const auto c = test::RunEngineTool("gbak", {"-c", backup, restored});
    EXPECT_EQ(c.exitCode, 0) << c.out << c.err;
    std::map<std::string, long long> counts;
    // If either gbak run fails, the map comes back empty.
    if (b.exitCode != 0 || c.exitCode != 0) return counts;
    const oracle::Isql isql(restored);
    for (const std::string& t : tables) {
        const auto rows = isql.Query("select count(*) as N from " + oracle::Quoted(t) + ";\n");
        counts[t] = rows.empty() ? -1 : std::stoll(rows.front().at("N"));
    }
    return counts;
}

json FixAndCheckUndo(const test::CliRunner& cli, const std::string& db, const std::vector<std::string>& flags) {
    // The damaged bytes are kept so that undo can be compared with them byte for byte.
    const test::Bytes damaged = test::ReadFileBytes(db);
    std::vector<std::string> args = {"fix", db, "--yes", "--json"};
    args.insert(args.end(), flags.begin(), flags.end());
    const auto fixed = cli.Run(args);
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err << fixed.out.substr(0, 3000);
    const json result = test::JsonOf(fixed);
    const std::string undo = result.value("undo_file", "");
    EXPECT_TRUE(fs::exists(undo)) << undo;
    const test::Bytes repaired = test::ReadFileBytes(db);
    EXPECT_NE(repaired, damaged);
    const auto undone = cli.Run({"undo", db, "--yes"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_TRUE(test::ReadFileBytes(db) == damaged) << "undo did not restore the file byte for byte";
    EXPECT_FALSE(fs::exists(undo));
    // Writing the repaired bytes back leaves the database fixed for the caller after the undo
    // check.
    std::ofstream(db, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(repaired.data()), static_cast<std::streamsize>(repaired.size()));
    return result;
}

bool HasLine(const json& result, const std::string& text) {
    for (const auto& line : result["log"]) {
        // A line matches when it contains text anywhere.
        if (line.get<std::string>().find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace korvandel::repair_oracle
