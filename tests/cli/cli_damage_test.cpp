// korvandel-cli on wounded copies of an engine-made database: pointer pages, data pages, the pages of
// RDB$RELATIONS and a record of RDB$FORMATS destroyed, the file cut short. What the wounds spare must
// still come out exactly as the engine reads it from the intact file; the log names the wounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/engine_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using oracle::EngineTable;

constexpr std::uint32_t kPageSize = 4096;  // damage.sql makes its database with this page size
constexpr std::uint8_t kDataPage = 5;
constexpr std::uint8_t kPointerPage = 4;
constexpr int kRelations = 6;  // RDB$RELATIONS
constexpr int kFormats = 8;    // RDB$FORMATS
// Record numbers a data page spans: (page size - data page header with one slot) / (slot + record header).
constexpr std::uint32_t kMaxRecords = (kPageSize - 28) / (4 + 13);

std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Set16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The bytes of a database file, page by page.
struct Image {
    test::Bytes bytes;
    std::uint32_t Pages() const { return static_cast<std::uint32_t>(bytes.size() / kPageSize); }
    std::uint8_t* Page(std::uint32_t n) { return bytes.data() + static_cast<std::size_t>(n) * kPageSize; }
    const std::uint8_t* Page(std::uint32_t n) const { return bytes.data() + static_cast<std::size_t>(n) * kPageSize; }
    bool IsData(std::uint32_t n, int relation) const { return Page(n)[0] == kDataPage && Get16(Page(n) + 20) == static_cast<std::uint32_t>(relation); }
    std::vector<std::uint32_t> DataPages(int relation) const {
        std::vector<std::uint32_t> pages;
        for (std::uint32_t n = 0; n < Pages(); ++n) {
            if (IsData(n, relation)) pages.push_back(n);
        }
        return pages;
    }
};

// Where the engine's rows of BIG live: the data page of every record (from its RDB$DB_KEY) and the
// page that holds the bytes of its note (found by the "<row NNNNN>" each note starts with).
struct Layout {
    Image image;
    EngineTable big;
    EngineTable small;
    std::map<int, std::map<long long, std::uint32_t>> recordPage;  // relation id -> ID -> page
    std::map<long long, std::uint32_t> blobPage;  // of BIG's rows; rows with a NULL note have none
};

const Layout& Pristine() {
    static const Layout layout = [] {
        Layout l;
        const test::TempDir dir;
        const std::string engine = dir.Copy(test::EngineFixture("damage.fdb"), "engine.fdb");
        l.image.bytes = test::ReadFileBytes(test::EngineFixture("damage.fdb"));
        l.big = oracle::ReadEngineTable(engine, "BIG");
        l.small = oracle::ReadEngineTable(engine, "SMALL");
        for (const EngineTable* t : {&l.big, &l.small}) {
            std::map<std::uint32_t, std::uint32_t> pageOfSequence;
            for (const std::uint32_t n : l.image.DataPages(t->relationId)) pageOfSequence[Get32(l.image.Page(n) + 16)] = n;
            for (const auto& row : oracle::Isql(engine).Query("SELECT ID, CAST(RDB$DB_KEY AS VARCHAR(8) CHARACTER SET OCTETS)"
                                                              " AS DBKEY FROM " + t->name + ";\n")) {
                // The relation id, the high byte of the record number, a spare byte, its low 32 bits; the
                // key counts records from one.
                const std::string key = oracle::FromHex(row.at("DBKEY"));
                const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
                const std::uint64_t number = (Get32(k + 4) | (static_cast<std::uint64_t>(k[2]) << 32)) - 1;
                const auto page = pageOfSequence.find(static_cast<std::uint32_t>(number / kMaxRecords));
                if (Get16(k) != static_cast<std::uint32_t>(t->relationId) || page == pageOfSequence.end() ||
                    number % kMaxRecords >= Get16(l.image.Page(page->second) + 22)) {
                    throw std::runtime_error("no data page holds record " + std::to_string(number) + " of " + t->name);
                }
                l.recordPage[t->relationId][std::stoll(row.at("ID"))] = page->second;
            }
        }
        for (const std::uint32_t n : l.image.DataPages(l.big.relationId)) {
            const std::string page(reinterpret_cast<const char*>(l.image.Page(n)), kPageSize);
            for (std::size_t at = page.find("<row "); at != std::string::npos; at = page.find("<row ", at + 1)) {
                if (at + 11 <= page.size() && page[at + 10] == '>') l.blobPage[std::stoll(page.substr(at + 5, 5))] = n;
            }
        }
        return l;
    }();
    return layout;
}

// ---- the wounds -------------------------------------------------------------------------------------

void Fill(std::uint8_t* from, std::size_t count, std::uint32_t seed) {
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        from[i] = static_cast<std::uint8_t>(seed >> 16);
    }
}

std::string Decompress(const std::uint8_t* p, std::size_t length) {
    std::string out;
    std::size_t i = 0;
    while (i < length) {
        const auto control = static_cast<std::int8_t>(p[i++]);
        if (control > 0) {
            out.append(reinterpret_cast<const char*>(p + i), std::min<std::size_t>(control, length - i));
            i += control;
        } else if (control < 0 && i < length) {
            out.append(static_cast<std::size_t>(-control), static_cast<char>(p[i++]));
        }
    }
    return out;
}

std::string Compress(const std::string& image) {
    std::string out;
    std::size_t i = 0;
    while (i < image.size()) {
        std::size_t run = 1;
        while (i + run < image.size() && run < 128 && image[i + run] == image[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<char>(-static_cast<int>(run)));
            out.push_back(image[i]);
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < image.size() && literal < 127) {
            const std::size_t j = i + literal;
            if (j + 2 < image.size() && image[j] == image[j + 1] && image[j] == image[j + 2]) break;
            ++literal;
        }
        out.push_back(static_cast<char>(literal));
        out.append(image, i, literal);
        i += literal;
    }
    return out;
}

// Zeroes the descriptor blob id in the RDB$FORMATS record of one relation's format, in the record's
// compressed bytes; returns the page it is on.
std::uint32_t ZeroFormatDescriptor(Image& image, int relation, int format) {
    for (const std::uint32_t n : image.DataPages(kFormats)) {
        std::uint8_t* page = image.Page(n);
        const std::uint32_t slots = std::min<std::uint32_t>(Get16(page + 22), (kPageSize - 24) / 4);
        for (std::uint32_t s = 0; s < slots; ++s) {
            const std::uint32_t offset = Get16(page + 24 + 4 * s);
            const std::uint32_t length = Get16(page + 26 + 4 * s);
            constexpr std::uint32_t kHeader = 13;  // transaction, back page, back line, flags, format
            if (offset == 0 || length <= kHeader || offset + length > kPageSize || Get16(page + offset + 10) != 0) continue;
            std::string data = Decompress(page + offset + kHeader, length - kHeader);
            // Null flags, RDB$RELATION_ID, RDB$FORMAT, then the blob id of RDB$DESCRIPTOR.
            if (data.size() != 16 || Get16(reinterpret_cast<const std::uint8_t*>(data.data()) + 4) != static_cast<std::uint32_t>(relation) ||
                Get16(reinterpret_cast<const std::uint8_t*>(data.data()) + 6) != static_cast<std::uint32_t>(format)) {
                continue;
            }
            if (Get16(reinterpret_cast<const std::uint8_t*>(data.data()) + 8) != kFormats) {
                throw std::runtime_error("the descriptor is not a blob of RDB$FORMATS");
            }
            data.replace(8, 8, 8, '\0');
            const std::string packed = Compress(data);
            if (packed.size() > length - kHeader || Decompress(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()) != data) {
                throw std::runtime_error("the changed record does not fit");
            }
            std::copy(packed.begin(), packed.end(), page + offset + kHeader);
            Set16(page + 26 + 4 * s, kHeader + static_cast<std::uint32_t>(packed.size()));
            return n;
        }
    }
    throw std::runtime_error("no RDB$FORMATS record for relation " + std::to_string(relation));
}

// What a wound did: the pages it destroyed, where the file now ends, and what the tool can no longer know.
struct Wound {
    std::set<std::uint32_t> pages;     // destroyed pages, each to be named in the log
    std::uint32_t endPage = 0;         // pages from here on are gone (0: none)
    bool namesLost = false;            // RDB$RELATIONS is gone
    bool garbage = false;              // a page of garbage may read as records nobody wrote
    int lostFormatRelation = -1;       // this relation's first format is unreadable
    bool notesLost = false;            // notes of whole records are gone
    bool Lost(std::uint32_t page) const { return pages.count(page) || (endPage != 0 && page >= endPage); }
};

struct DamageCase {
    const char* name;
    std::function<Wound(Image&, const Layout&)> wound;
};

std::vector<std::uint32_t> PrimaryPages(const Layout& l) {
    std::set<std::uint32_t> pages;
    for (const auto& [id, page] : l.recordPage.at(l.big.relationId)) pages.insert(page);
    return {pages.begin(), pages.end()};
}

const DamageCase kCases[] = {
    {"zeroed pointer page",
     [](Image& image, const Layout& l) {
         Wound w;
         for (std::uint32_t n = 0; n < image.Pages(); ++n) {
             if (image.Page(n)[0] == kPointerPage && Get16(image.Page(n) + 26) == static_cast<std::uint32_t>(l.big.relationId)) {
                 std::fill_n(image.Page(n), kPageSize, 0);
                 w.pages.insert(n);
             }
         }
         return w;
     }},
    {"zeroed data page and a data page of garbage",
     [](Image& image, const Layout& l) {
         Wound w;
         // A page that holds notes only, their records elsewhere; a page of records.
         const auto primary = PrimaryPages(l);
         std::set<std::uint32_t> notesOnly;
         for (const auto& [id, page] : l.blobPage) {
             if (!std::binary_search(primary.begin(), primary.end(), page)) notesOnly.insert(page);
         }
         const std::uint32_t zeroed = *std::next(notesOnly.begin(), static_cast<long>(notesOnly.size() / 2));
         const std::uint32_t garbage = primary.at(2 * primary.size() / 3);
         std::fill_n(image.Page(zeroed), kPageSize, 0);
         // The header stays (type, sequence, relation); the slot count and everything after it is noise.
         Fill(image.Page(garbage) + 22, kPageSize - 22, 20240131u);
         w.pages = {zeroed, garbage};
         w.garbage = true;
         w.notesLost = true;
         return w;
     }},
    {"RDB$RELATIONS destroyed",
     [](Image& image, const Layout&) {
         Wound w;
         for (const std::uint32_t n : image.DataPages(kRelations)) {
             std::fill_n(image.Page(n), kPageSize, 0);
             w.pages.insert(n);
         }
         w.namesLost = true;
         return w;
     }},
    {"RDB$FORMATS record without its descriptor",
     [](Image& image, const Layout& l) {
         Wound w;
         // The record's page, and the page of the records written in that format.
         w.pages.insert(ZeroFormatDescriptor(image, l.small.relationId, 1));
         w.pages.insert(l.recordPage.at(l.small.relationId).at(1));
         w.lostFormatRelation = l.small.relationId;
         return w;
     }},
    {"file cut in the middle of a data page",
     [](Image& image, const Layout& l) {
         Wound w;
         const auto primary = PrimaryPages(l);
         w.endPage = primary.at(primary.size() / 2);
         image.bytes.resize(static_cast<std::size_t>(w.endPage) * kPageSize + kPageSize / 2);
         w.pages.insert(w.endPage);
         return w;
     }},
};

// ---- what must survive ------------------------------------------------------------------------------

std::vector<oracle::CsvRecord> ReadCsv(const fs::path& path) { return oracle::ReadCsvFile(path.string()); }

// A log message that names the page: "page 244", "Datapage #234"; counts ("Total pages: 287") do not.
bool LogNamesPage(const std::string& log, std::uint32_t page) {
    const std::regex named("page\\s*#?\\s*" + std::to_string(page) + "([^0-9]|$)", std::regex::icase);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, named)) return true;
    }
    return false;
}

const json* FileEntry(const json& summary, int relationId) {
    if (!summary.contains("files") || !summary["files"].is_array()) return nullptr;
    for (const auto& f : summary["files"]) {
        if (f.value("relation_id", -1) == relationId) return &f;
    }
    return nullptr;
}

TEST(CliDamageTest, WhatTheWoundsSpareComesOutExactly) {
    const Layout& l = Pristine();
    ASSERT_EQ(l.big.rows.size(), 2000u);
    ASSERT_EQ(l.recordPage.at(l.big.relationId).size(), 2000u);
    ASSERT_EQ(l.recordPage.at(l.small.relationId).size(), 6u);
    ASSERT_EQ(l.blobPage.size(), 1800u) << "every tenth note is NULL";
    ASSERT_GE(PrimaryPages(l).size(), 20u);

    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image image = l.image;
        const Wound w = c.wound(image, l);
        ASSERT_FALSE(w.pages.empty());
        const test::TempDir dir;
        const std::string file = dir.Write("damage.fdb", image.bytes);
        const test::CliRunner cli;

        // BIG and SMALL are still listed, by name or, with RDB$RELATIONS gone, as unknown_name_<id>.
        const auto listed = cli.Run({"relations", file, "--json"});
        EXPECT_TRUE(listed.exitCode == 0 || listed.exitCode == 1) << listed.exitCode << " " << listed.err;
        std::map<int, std::string> names;
        try {
            const json doc = json::parse(listed.out);
            for (const auto& rel : doc.at("relations")) names[rel.at("id").get<int>()] = rel.value("name", "");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "relations: no JSON (" << e.what() << "): " << listed.err << listed.out.substr(0, 500);
        }
        for (const EngineTable* t : {&l.big, &l.small}) {
            const std::string expected = w.namesLost ? "unknown_name_" + std::to_string(t->relationId) : t->name;
            EXPECT_EQ(names[t->relationId], expected);
        }

        const fs::path out = dir.Path() / "csv";
        const auto r = cli.Run({"dump", file, "--out", out.string(), "--json"});
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
        json summary;
        try {
            summary = json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "dump: no JSON summary (" << e.what() << "), exit " << r.exitCode << ": " << r.err
                          << r.out.substr(0, 500);
            continue;
        }

        for (const EngineTable* t : {&l.big, &l.small}) {
            SCOPED_TRACE(t->name);
            const json* entry = FileEntry(summary, t->relationId);
            ASSERT_NE(entry, nullptr) << summary.dump().substr(0, 800);
            const std::string csvName = (w.namesLost ? "unknown_name_" + std::to_string(t->relationId) : t->name) + ".csv";
            EXPECT_EQ(fs::path(entry->value("file", "")).filename().string(), csvName);
            const oracle::CsvCheck check = oracle::CheckCsv(*t, ReadCsv(out / csvName), !w.namesLost);
            EXPECT_EQ(check.headerProblem, "");
            const long long failedFields = entry->value("failed_fields", 0LL);

            std::size_t spared = 0;
            std::size_t recordsLost = 0;
            std::size_t notesLost = 0;
            const bool big = t == &l.big;
            for (const auto& [id, values] : t->rows) {
                const bool recordLost = w.Lost(l.recordPage.at(t->relationId).at(id));
                const auto blob = big ? l.blobPage.find(id) : l.blobPage.end();
                const bool noteLost = !recordLost && blob != l.blobPage.end() && w.Lost(blob->second);
                // SMALL's rows 1 to 3 were written under its first format.
                const bool formatLost = t->relationId == w.lostFormatRelation && id <= 3;
                const auto found = check.rows.find(id);
                if (recordLost) {
                    ++recordsLost;
                    continue;  // gone with its page; written or not
                }
                if (formatLost) {
                    // Written with a format nobody can read: exact, or its fields are counted as failed.
                    if (found != check.rows.end() && !found->second.empty()) {
                        EXPECT_GT(failedFields, 0) << "ID " << id << " written with wrong values and no failed field: "
                                                   << found->second.front();
                    }
                    continue;
                }
                if (found == check.rows.end()) {
                    ADD_FAILURE() << "ID " << id << " on an intact page is not written";
                    continue;
                }
                if (noteLost) {
                    ++notesLost;
                    // The record is whole; only its note went with the page: every other value exact.
                    for (const auto& problem : found->second) {
                        if (problem.rfind("NOTE:", 0) != 0) ADD_FAILURE() << "ID " << id << " " << problem;
                    }
                    if (!found->second.empty()) {
                        EXPECT_GT(failedFields, 0) << "ID " << id << " lost its note and no field is counted as failed";
                    }
                    continue;
                }
                ++spared;
                for (const auto& problem : found->second) ADD_FAILURE() << "ID " << id << " " << problem;
            }
            // The wound reaches what it is meant to: records of BIG only where data pages were destroyed.
            if (big) {
                EXPECT_EQ(recordsLost > 0, w.garbage || w.endPage != 0) << recordsLost << " records lost";
                if (w.notesLost) {
                    EXPECT_GT(notesLost, 0u);
                }
            }
            for (const long long id : check.duplicates) ADD_FAILURE() << "ID " << id << " written twice";
            if (w.garbage && t == &l.big) {
                // Noise may read as records; none of them may take the place of a real row.
                EXPECT_LE(check.strayRows.size(), kMaxRecords);
            } else {
                for (const auto& stray : check.strayRows) ADD_FAILURE() << "a row nobody wrote: " << stray;
            }
            if (big) {
                std::cout << "[ " << c.name << " ] BIG: " << spared << " rows exact, " << notesLost << " without their note page, "
                          << recordsLost << " on destroyed pages, " << check.strayRows.size() << " read from noise\n";
            }
        }

        // The log names what was destroyed.
        const std::string log = test::ReadFileText(cli.LogFile());
        for (const std::uint32_t page : w.pages) EXPECT_TRUE(LogNamesPage(log, page)) << "page " << page << " not named in the log";
    }
}

}  // namespace
}  // namespace korvandel

namespace korvandel {
namespace {

// Before any wound: every preview page of BIG shows the records the engine keeps on that data page.
TEST(CliDamageTest, PreviewPagesHoldTheRecordsOfTheirDataPages) {
    const Layout& l = Pristine();
    const std::vector<std::uint32_t> dataPages = l.image.DataPages(l.big.relationId);
    std::map<std::uint32_t, std::set<long long>> idsOnPage;
    for (const auto& [id, page] : l.recordPage.at(l.big.relationId)) idsOnPage[page].insert(id);
    const auto fields = l.big.ByPosition();

    const test::TempDir dir;
    const std::string file = dir.Write("damage.fdb", l.image.bytes);
    const test::CliRunner cli;
    std::set<std::uint32_t> visited;
    std::size_t rows = 0;
    for (std::size_t index = 1; index <= dataPages.size() + 1; ++index) {
        SCOPED_TRACE("page " + std::to_string(index));
        const auto r = cli.Run({"preview", file, "--relation", "BIG", "--page", std::to_string(index), "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json doc = json::parse(r.out);
        // One past the last page comes to the last.
        EXPECT_EQ(doc.value("page_index", -1), static_cast<long long>(std::min(index, dataPages.size())));
        if (index > dataPages.size()) break;
        const auto page = doc.value("page", 0u);
        ASSERT_TRUE(l.image.IsData(page, l.big.relationId)) << doc.dump().substr(0, 300);
        EXPECT_TRUE(visited.insert(page).second) << "page " << page << " shown twice";
        const std::uint32_t sequence = Get32(l.image.Page(page) + 16);
        EXPECT_EQ(doc.value("sequence", -1), static_cast<long long>(sequence));
        const std::string info = "Relation " + std::to_string(l.big.relationId) + ": Datapage #" + std::to_string(page) +
                                 "; Seq #" + std::to_string(sequence) + " ";
        EXPECT_EQ(doc.value("info", "").rfind(info, 0), 0u) << doc.value("info", "");

        std::set<long long> shown;
        for (const auto& row : doc.value("rows", json::array())) {
            ASSERT_TRUE(row.is_array() && row.size() == fields.size() + 1) << row.dump();
            const long long id = std::stoll(row[1].get<std::string>());
            EXPECT_TRUE(shown.insert(id).second);
            const auto engine = l.big.rows.find(id);
            ASSERT_NE(engine, l.big.rows.end()) << row.dump();
            for (std::size_t c = 0; c < fields.size(); ++c) {
                if (fields[c].type == oracle::kBlob) continue;
                const auto& value = engine->second.at(fields[c].id);
                EXPECT_EQ(row[c + 1], value ? (fields[c].type == oracle::kVarchar ? oracle::TrimBlanks(*value) : *value) : "NULL")
                    << "ID " << id << " " << fields[c].name;
            }
        }
        EXPECT_EQ(shown, idsOnPage[page]);
        EXPECT_EQ(doc.value("found", false), !idsOnPage[page].empty());
        rows += shown.size();
    }
    EXPECT_EQ(visited.size(), dataPages.size());
    EXPECT_EQ(rows, l.big.rows.size());
}

}  // namespace
}  // namespace korvandel
