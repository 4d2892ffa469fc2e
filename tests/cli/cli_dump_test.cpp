// korvandel-cli dump and preview: the CSV files and the page preview against the engine's rows of the
// same file, and the earlier versions of rows against the values the fixture script gave them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/engine_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using oracle::CsvRecord;
using oracle::EngineTable;

using oracle::Copies;

// Parses the CLI's stdout as JSON; on a parse error it records a non-fatal failure with the exit
// code, stderr and the first 500 characters of stdout, and returns an empty object so callers'
// value() lookups fall back to their defaults instead of throwing.
json ParseJson(const test::CliResult& r, const std::string& what) {
    try {
        return json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": no JSON (" << e.what() << "), exit " << r.exitCode << ": " << r.err << r.out.substr(0, 500);
        return json::object();
    }
}

std::vector<oracle::CsvRecord> ReadCsv(const fs::path& path) { return oracle::ReadCsvFile(path.string()); }

// Collects only the names of entries directly inside dir, so comparing with an expected set also
// catches any extra file the dump wrote.
std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Returns the entry in the summary's files array whose "name" equals the argument, or null when
// there is no such array or no match; the pointer refers into summary and is valid only while that
// json lives.
const json* FileEntry(const json& summary, const std::string& name) {
    if (!summary.contains("files") || !summary["files"].is_array()) return nullptr;
    for (const auto& f : summary["files"]) {
        if (f.value("name", "") == name) return &f;
    }
    return nullptr;
}

// For each fixture, the engine's reading of every user table is the reference: each table needs a
// CSV named after it that matches row for row, plus a summary entry with matching counts.
TEST(CliDumpTest, EveryRelationEqualsTheEngineRowForRow) {
    for (const char* name : {"page4k.fdb", "types.fdb", "versions.fdb", "fidelity.fdb"}) {
        SCOPED_TRACE(name);
        const Copies files(name);
        std::vector<EngineTable> tables;
        for (const auto& table : oracle::UserTables(files.engine)) tables.push_back(oracle::ReadEngineTable(files.engine, table));
        // At least two tables per fixture, so the file-set and total checks cover more than one
        // relation.
        ASSERT_GE(tables.size(), 2u);

        const test::CliRunner cli;
        const fs::path out = files.dir.Path() / "csv";
        const auto r = cli.Run({"dump", files.ours, "--out", out.string(), "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const json summary = ParseJson(r, "dump");
        std::set<std::string> expectedFiles;
        // Sums the engine's row counts over all tables; the total must equal the summary's rows.
        std::size_t rows = 0;
        for (const EngineTable& t : tables) {
            SCOPED_TRACE(t.name);
            const std::string file = t.name + ".csv";
            expectedFiles.insert(file);
            rows += t.rows.size();
            oracle::ExpectCsvEqualsEngine(t, oracle::CheckCsv(t, ReadCsv(out / file)));
            const json* entry = FileEntry(summary, t.name);
            // A missing entry is reported and the table skipped, so the remaining tables are still
            // checked.
            if (!entry) {
                ADD_FAILURE() << "no summary entry for " << t.name << ": " << summary.dump().substr(0, 500);
                continue;
            }
            EXPECT_EQ(entry->value("relation_id", -1), t.relationId);
            // Only the file-name part of the summary's file is compared, so the check holds
            // whatever folder prefix it carries.
            EXPECT_EQ(fs::path(entry->value("file", "")).filename().string(), file);
            EXPECT_EQ(entry->value("rows", -1), static_cast<long long>(t.rows.size()));
            // Without --select, old versions, deleted rows and failed fields must all be zero.
            EXPECT_EQ(entry->value("old_rows", -1), 0);
            EXPECT_EQ(entry->value("deleted_rows", -1), 0);
            EXPECT_EQ(entry->value("failed_fields", -1), 0);
        }
        // Without old versions or deleted records selected, one file per relation and nothing else.
        EXPECT_EQ(FilesIn(out), expectedFiles);
        EXPECT_EQ(summary.value("relations", -1), static_cast<long long>(tables.size()));
        EXPECT_EQ(summary.value("rows", -1), static_cast<long long>(rows));
        EXPECT_EQ(summary.value("failed_fields", -1), 0);
        // seconds only has to be a number, since its value changes from run to run.
        EXPECT_TRUE(summary.contains("seconds") && summary["seconds"].is_number());
    }
}

// versions.sql: the rows of ITEMS before their changes, in field position order, NULL as nullopt.
using ScriptRow = std::vector<std::optional<std::string>>;
// A disengaged optional that the rows below use to stand for NULL.
const std::optional<std::string> kNull;

// A deleted row with the last values it had.
const std::vector<ScriptRow> kDeletedItems = {
    {"3", "cherry", "30", "7.00", "2022-06-15", "stone fruit"},
    {"5", "elderberry", "50", "12.99", "2021-09-09", kNull},
    {"6", "fig jam", "60", "4.50", "2020-02-29", "purple"},
    {"9", "kiwi", "90", "0.35", "2018-08-08", "fuzzy"},
};
// Every version a later change replaced: the updated rows' earlier values, and what a deletion replaced.
std::vector<ScriptRow> OldItems() {
    // ID 1 appears twice, with quantity 10 and then 11, since two changes each replaced a version;
    // ID 6 is "fig" here and "fig jam" among the deleted rows. Six updated versions plus four
    // deleted give 10.
    std::vector<ScriptRow> rows = {
        {"1", "apple", "10", "1.25", "2024-01-31", "crisp"},
        {"1", "apple", "11", "1.25", "2024-01-31", "crisp"},
        {"2", "banana", "20", "0.50", "2023-12-01", kNull},
        {"4", "date", "40", "3.10", kNull, "dried"},
        {"6", "fig", "60", "2.00", "2020-02-29", "purple"},
        {"8", kNull, kNull, kNull, kNull, kNull},
    };
    rows.insert(rows.end(), kDeletedItems.begin(), kDeletedItems.end());
    return rows;
}

// The rows of a CSV file (header aside) equal the script's rows, order aside, each matched once.
void ExpectRowsOf(const EngineTable& t, const std::vector<ScriptRow>& expected, const std::vector<CsvRecord>& records,
                  const std::string& what) {
    SCOPED_TRACE(what);
    // Fields in position order; the CSV header must list exactly these names.
    const auto fields = t.ByPosition();
    // ASSERT inside this void helper returns from the helper, not from the test, so a failure ends
    // only this check.
    ASSERT_FALSE(records.empty()) << "no header";
    std::vector<std::string> header;
    for (const auto& cell : records.front()) header.push_back(cell.text);
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    EXPECT_EQ(header, names);
    // used marks CSV records already matched, so each record serves one expected row only; index
    // 0, the header, is skipped because every loop starts at 1.
    std::vector<bool> used(records.size(), false);
    for (const ScriptRow& row : expected) {
        ASSERT_EQ(row.size(), fields.size());
        bool found = false;
        // Takes the first unused record of the right width whose every cell matches under
        // SameCsvCell; a record with a different cell count is skipped.
        for (std::size_t r = 1; r < records.size() && !found; ++r) {
            if (used[r] || records[r].size() != fields.size()) continue;
            bool same = true;
            for (std::size_t c = 0; c < fields.size() && same; ++c) same = oracle::SameCsvCell(fields[c], row[c], records[r][c]);
            if (same) found = used[r] = true;
        }
        std::string text;
        // A readable line for the failure message, e.g. "2 | banana | 20 | 0.50 | 2023-12-01 |
        // NULL | ".
        for (const auto& v : row) text += (v ? *v : "NULL") + " | ";
        EXPECT_TRUE(found) << "missing: " << text;
    }
    // Any unmarked record after the header is an extra row; quoted cells are printed inside quotes
    // so they can be told from unquoted ones.
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (used[r]) continue;
        std::string text;
        for (const auto& cell : records[r]) text += (cell.quoted ? "\"" + cell.text + "\"" : cell.text) + ",";
        ADD_FAILURE() << "not in the script: " << text;
    }
}

// Dumps ITEMS with all three selections and checks the current, old-version and deleted files
// against the script's values and the summary counts.
TEST(CliDumpTest, OldVersionsAndDeletedRecordsBringBackTheEarlierValues) {
    const Copies files("versions.fdb");
    const EngineTable items = oracle::ReadEngineTable(files.engine, "ITEMS");
    ASSERT_EQ(items.rows.size(), 5u) << "IDs 1, 2, 4, 7 and 8 remain";

    const test::CliRunner cli;
    const fs::path out = files.dir.Path() / "csv";
    // Each selection gets its own file: ITEMS.csv, plus the .old_versions and .deleted suffixes
    // checked below.
    const auto r = cli.Run({"dump", files.ours, "--out", out.string(), "--relation", "ITEMS", "--select", "normal,old,deleted",
                            "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json summary = ParseJson(r, "dump");
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"ITEMS.csv", "ITEMS.old_versions.csv", "ITEMS.deleted.csv"}));

    // The main file holds exactly the rows as they are now.
    oracle::ExpectCsvEqualsEngine(items, oracle::CheckCsv(items, ReadCsv(out / "ITEMS.csv")));
    const std::vector<ScriptRow> oldItems = OldItems();
    ExpectRowsOf(items, oldItems, ReadCsv(out / "ITEMS.old_versions.csv"), "old versions");
    ExpectRowsOf(items, kDeletedItems, ReadCsv(out / "ITEMS.deleted.csv"), "deleted");

    EXPECT_EQ(summary.value("relations", -1), 1);
    const json* entry = FileEntry(summary, "ITEMS");
    ASSERT_NE(entry, nullptr) << summary.dump();
    EXPECT_EQ(entry->value("rows", -1), 5);
    // old_rows must equal the 10 rows of OldItems, and deleted_rows the 4 rows of kDeletedItems.
    EXPECT_EQ(entry->value("old_rows", -1), static_cast<long long>(oldItems.size()));
    EXPECT_EQ(entry->value("deleted_rows", -1), static_cast<long long>(kDeletedItems.size()));
    EXPECT_EQ(entry->value("failed_fields", -1), 0);

    // The relation named by its id, deleted records alone: the same deleted file.
    const fs::path byId = files.dir.Path() / "by-id";
    // This time the relation is named by its numeric id; without old in --select, no old_versions
    // file is written.
    const auto deletedOnly = cli.Run({"dump", files.ours, "--out", byId.string(), "--relation",
                                      std::to_string(items.relationId), "--select", "normal,deleted"});
    EXPECT_EQ(deletedOnly.exitCode, 0) << deletedOnly.err;
    EXPECT_EQ(FilesIn(byId), (std::set<std::string>{"ITEMS.csv", "ITEMS.deleted.csv"}));
    ExpectRowsOf(items, kDeletedItems, ReadCsv(byId / "ITEMS.deleted.csv"), "deleted, relation by id");
}

// The number of the data page that holds a relation's page of the given sequence, read from the file.
std::uint32_t DataPageOf(const std::string& path, std::uint32_t pageSize, int relation, std::uint32_t sequence) {
    // Steps through the file one page at a time, ignoring a trailing partial page; the first page
    // whose byte 0 is 5, whose 16-bit value at offset 20 equals relation and whose 32-bit value at
    // offset 16 equals sequence gives at / pageSize, e.g. offset 12288 with 4096-byte pages is
    // page 3. 0 means no page matched.
    const test::Bytes bytes = test::ReadFileBytes(path);
    for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize) {
        const std::uint8_t* p = bytes.data() + at;
        // Both fields are read little-endian; byte 19 is cast to 32 bits first so shifting it left
        // by 24 cannot overflow a signed int.
        const std::uint32_t seq = p[16] | (p[17] << 8) | (p[18] << 16) | (static_cast<std::uint32_t>(p[19]) << 24);
        if (p[0] == 5 && (p[20] | (p[21] << 8)) == relation && seq == sequence) return static_cast<std::uint32_t>(at / pageSize);
    }
    return 0;
}

// A value as the preview shows it: NULL as NULL, text without its trailing blanks.
std::string DisplayText(const oracle::EngineField& f, const std::optional<std::string>& value) {
    if (!value) return "NULL";
    // Only CHAR and VARCHAR lose trailing blanks; other types stay as the engine gave them.
    if (f.type == oracle::kChar || f.type == oracle::kVarchar) return oracle::TrimBlanks(*value);
    return *value;
}

// Finds CUSTOMER's first data page by scanning the file, then asks preview for pages 1, 0 and 99;
// each must land on that page and show every CUSTOMER row with the engine's values.
TEST(CliDumpTest, PreviewShowsTheRowsOfOneDataPage) {
    const Copies files("page4k.fdb");
    const EngineTable customer = oracle::ReadEngineTable(files.engine, "CUSTOMER");
    // The 4096 must match the fixture's page size, or the scan would be misaligned and find
    // nothing.
    const std::uint32_t page = DataPageOf(files.ours, 4096, customer.relationId, 0);
    ASSERT_NE(page, 0u);

    const test::CliRunner cli;
    const auto fields = customer.ByPosition();
    json first;
    // With one data page, 0 and 99 are both out of range and are brought to index 1, so all three
    // runs must report the same page.
    for (const char* asked : {"1", "0", "99"}) {
        SCOPED_TRACE(std::string("page ") + asked);
        const auto r = cli.Run({"preview", files.ours, "--relation", "CUSTOMER", "--page", asked, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const json doc = ParseJson(r, "preview");
        EXPECT_EQ(doc.value("relation_id", -1), customer.relationId);
        EXPECT_EQ(doc.value("page_index", -1), 1) << "one data page: every page number comes to the first";
        EXPECT_EQ(doc.value("page", -1), page);
        EXPECT_EQ(doc.value("sequence", -1), 0);
        EXPECT_EQ(doc.value("found", false), true);
        // The info text must match exactly, including the trailing blank after "Seq #0".
        EXPECT_EQ(doc.value("info", ""), "Relation " + std::to_string(customer.relationId) + ": Datapage #" +
                                             std::to_string(page) + "; Seq #0 ");
        EXPECT_EQ(doc.value("damaged_fields", -1), 0);
        // The first column holds the record number, so each row has one more cell than CUSTOMER
        // has fields.
        std::vector<std::string> columns = {"Rec #"};
        for (const auto& f : fields) columns.push_back(f.name);
        EXPECT_EQ(doc.value("columns", json::array()), json(columns));

        std::set<std::string> recordNumbers;
        std::set<long long> seen;
        for (const auto& row : doc.value("rows", json::array())) {
            ASSERT_TRUE(row.is_array() && row.size() == columns.size()) << row.dump();
            for (const auto& cell : row) ASSERT_TRUE(cell.is_string()) << row.dump();
            // Record numbers must not repeat; column 1 holds the ID that keys the engine's rows.
            EXPECT_TRUE(recordNumbers.insert(row[0].get<std::string>()).second) << "record number twice: " << row.dump();
            const long long id = std::stoll(row[1].get<std::string>());
            const auto engine = customer.rows.find(id);
            ASSERT_NE(engine, customer.rows.end()) << row.dump();
            // seen catches an ID shown twice; together with the size check after the loop, this
            // means the page holds every CUSTOMER row exactly once.
            EXPECT_TRUE(seen.insert(id).second);
            for (std::size_t c = 0; c < fields.size(); ++c) {
                EXPECT_EQ(row[c + 1].get<std::string>(), DisplayText(fields[c], engine->second.at(fields[c].id)))
                    << "ID " << id << " " << fields[c].name;
            }
        }
        EXPECT_EQ(seen.size(), customer.rows.size());
        // The first run's document is kept, and each later run must return identical rows.
        if (first.is_null()) {
            first = doc;
        } else {
            EXPECT_EQ(doc.value("rows", json()), first.value("rows", json()));
        }
    }
}

}  // namespace
}  // namespace korvandel
