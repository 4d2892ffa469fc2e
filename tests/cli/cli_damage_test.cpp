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
    EngineTable wide;  // records longer than a page
    EngineTable docs;  // blobs on blob pages
    std::map<int, std::map<long long, std::uint32_t>> recordPage;  // relation id -> ID -> page
    std::map<long long, std::uint32_t> blobPage;  // of BIG's rows; rows with a NULL note have none
    std::map<long long, std::set<std::uint32_t>> fragmentPages;  // of WIDE's rows: the pages after the first
    std::map<long long, std::set<std::uint32_t>> docPages;       // of DOCS's rows: the blob pages
    std::vector<const EngineTable*> Tables() const { return {&big, &small, &wide, &docs}; }
};

constexpr std::uint8_t kBlobPage = 8;
constexpr std::size_t kBlobPageData = 28;  // blob page header: lead page at 16, sequence at 20, length at 24

const Layout& Pristine() {
    static const Layout layout = [] {
        Layout l;
        const test::TempDir dir;
        const std::string engine = dir.Copy(test::EngineFixture("damage.fdb"), "engine.fdb");
        l.image.bytes = test::ReadFileBytes(test::EngineFixture("damage.fdb"));
        l.big = oracle::ReadEngineTable(engine, "BIG");
        l.small = oracle::ReadEngineTable(engine, "SMALL");
        l.wide = oracle::ReadEngineTable(engine, "WIDE");
        l.docs = oracle::ReadEngineTable(engine, "DOCS");
        std::map<long long, std::uint32_t> wideSlot;
        for (const EngineTable* t : l.Tables()) {
            std::map<std::uint32_t, std::uint32_t> pageOfSequence;
            // Pages holding only the tails of long records carry no sequence of their own (the orphan flag).
            for (const std::uint32_t n : l.image.DataPages(t->relationId)) {
                if (!(l.image.Page(n)[1] & 1)) pageOfSequence[Get32(l.image.Page(n) + 16)] = n;
            }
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
                if (t == &l.wide) wideSlot[std::stoll(row.at("ID"))] = static_cast<std::uint32_t>(number % kMaxRecords);
            }
        }
        // A WIDE record's chain: from its first segment through each fragment's header to the last one.
        constexpr std::uint16_t kIncomplete = 0x08;
        for (const auto& [id, slot] : wideSlot) {
            std::uint32_t page = l.recordPage[l.wide.relationId][id];
            std::uint32_t line = slot;
            for (int hop = 0; hop < 16; ++hop) {
                const std::uint8_t* p = l.image.Page(page);
                const std::uint32_t offset = Get16(p + 24 + 4 * line);
                if (!(Get16(p + offset + 10) & kIncomplete)) break;
                page = Get32(p + offset + 16);
                line = Get16(p + offset + 20);
                l.fragmentPages[id].insert(page);
            }
            if (l.fragmentPages[id].empty()) throw std::runtime_error("WIDE row " + std::to_string(id) + " is not fragmented");
        }
        // A DOCS blob's pages share its lead page; the first of them starts with the blob's first segment
        // (a 2-byte length, then the first 16 random bytes of the row's blob).
        std::map<std::uint32_t, std::set<std::uint32_t>> byLead;
        for (std::uint32_t n = 0; n < l.image.Pages(); ++n) {
            if (l.image.Page(n)[0] == kBlobPage) byLead[Get32(l.image.Page(n) + 16)].insert(n);
        }
        for (const auto& [lead, pages] : byLead) {
            const std::string first(reinterpret_cast<const char*>(l.image.Page(lead)) + kBlobPageData + 2, 16);
            for (const auto& [id, values] : l.docs.rows) {
                const auto& doc = values.at(l.docs.fields.at(1).id);
                if (doc && doc->rfind(first, 0) == 0) l.docPages[id] = pages;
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
    std::set<std::uint32_t> named;     // pages changed, not destroyed, that the log must name too
    std::uint32_t endPage = 0;         // pages from here on are gone (0: none)
    bool namesLost = false;            // RDB$RELATIONS is gone
    bool garbage = false;              // a page of garbage may read as records nobody wrote
    bool silent = false;               // nothing can tell the wound from data: the log need not name it
    int lostFormatRelation = -1;       // this relation's first format is unreadable
    bool formatsRebuilt = false;       // RDB$FORMATS is gone: every current format is rebuilt
    std::vector<std::string> openFlags;  // what a user must add to open the file at all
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

Wound ZeroPagesOfType(Image& image, std::uint8_t type) {
    Wound w;
    for (std::uint32_t n = 0; n < image.Pages(); ++n) {
        if (image.Page(n)[0] != type) continue;
        std::fill_n(image.Page(n), kPageSize, 0);
        w.pages.insert(n);
    }
    return w;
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
         w.named.insert(ZeroFormatDescriptor(image, l.small.relationId, 1));
         w.named.insert(l.recordPage.at(l.small.relationId).at(1));
         w.lostFormatRelation = l.small.relationId;
         return w;
     }},
    {"RDB$FORMATS destroyed",
     [](Image& image, const Layout& l) {
         Wound w;
         for (const std::uint32_t n : image.DataPages(kFormats)) {
             std::fill_n(image.Page(n), kPageSize, 0);
             w.pages.insert(n);
         }
         // SMALL's first three rows were written in its first format, which nothing can rebuild.
         w.lostFormatRelation = l.small.relationId;
         w.formatsRebuilt = true;
         return w;
     }},
    {"transaction and page inventory pages zeroed",
     [](Image& image, const Layout&) {
         Wound w = ZeroPagesOfType(image, 3);
         const Wound pip = ZeroPagesOfType(image, 2);
         w.pages.insert(pip.pages.begin(), pip.pages.end());
         w.silent = true;  // no row lives there: a zeroed inventory page is only a blank page
         return w;
     }},
    {"a page of fragments zeroed",
     [](Image& image, const Layout& l) {
         Wound w;
         // A page that holds fragments of WIDE's records and starts none of them.
         std::set<std::uint32_t> starts;
         for (const auto& [id, page] : l.recordPage.at(l.wide.relationId)) starts.insert(page);
         for (const auto& [id, pages] : l.fragmentPages) {
             for (const std::uint32_t page : pages) {
                 if (!starts.count(page) && w.pages.empty()) w.pages.insert(page);
             }
         }
         if (w.pages.empty()) throw std::runtime_error("every page of WIDE starts a record");
         std::fill_n(image.Page(*w.pages.begin()), kPageSize, 0);
         return w;
     }},
    {"a blob page overwritten",
     [](Image& image, const Layout& l) {
         Wound w;
         const std::uint32_t page = *std::next(l.docPages.at(3).begin());
         Fill(image.Page(page), kPageSize, 77u);
         w.pages.insert(page);
         return w;
     }},
    {"bits flipped on data pages",
     [](Image& image, const Layout& l) {
         Wound w;
         // One bit in each of three pages of records: nothing can tell such a change from data, so only
         // the rows of the other pages are promised.
         const auto primary = PrimaryPages(l);
         std::uint32_t seed = 4242u;
         for (const std::size_t at : {primary.size() / 4, primary.size() / 2, 3 * primary.size() / 4}) {
             const std::uint32_t page = primary.at(at);
             seed = seed * 1103515245u + 12345u;
             const std::size_t bit = 8 * 200 + (seed >> 8) % ((kPageSize - 200) * 8);
             image.Page(page)[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
             w.pages.insert(page);
         }
         w.garbage = true;
         w.silent = true;
         return w;
     }},
    {"a data page's header torn",
     [](Image& image, const Layout& l) {
         // The type byte and the words after it overwritten; the slot directory and the records intact.
         Wound w;
         const std::uint32_t page = PrimaryPages(l).at(5);
         const std::uint8_t noise[16] = {0xff, 0xaa, 0xcc, 0xee, 0xbb, 0, 0, 0xcc, 0xdd, 0xee, 0xaa, 0xdd, 0xcc, 0, 0xdd, 0xee};
         std::copy(std::begin(noise), std::end(noise), image.Page(page));
         w.named.insert(page);
         return w;
     }},
    {"header page zeroed",
     [](Image& image, const Layout&) {
         // Page size and version are nowhere but in the pages' own spacing and the system relations' layout.
         Wound w;
         std::fill_n(image.Page(0), kPageSize, 0);
         w.named.insert(0);
         w.openFlags = {"--ods", "auto", "--page-size", "auto"};
         return w;
     }},
    {"header page of garbage",
     [](Image& image, const Layout&) {
         Wound w;
         std::uint32_t seed = 2024;
         for (std::uint8_t* b = image.Page(0); b != image.Page(0) + kPageSize; ++b) {
             *b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
         }
         w.named.insert(0);
         w.openFlags = {"--ods", "auto", "--page-size", "auto"};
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

// The rows of a file of rows that are not whole: PAGE, SLOT and REASON lead, the table's columns follow.
struct DamagedRows {
    std::vector<oracle::CsvRecord> records;  // without the three leading columns, header included
    std::map<long long, std::string> reasons;
    std::string headerProblem;
};
DamagedRows ReadDamaged(const fs::path& path) {
    DamagedRows d;
    if (!fs::exists(path)) return d;
    const auto all = ReadCsv(path);
    for (std::size_t r = 0; r < all.size(); ++r) {
        if (all[r].size() < 4) {
            d.headerProblem = "a row of " + std::to_string(all[r].size()) + " cells";
            continue;
        }
        if (r == 0 && (all[r][0].text != "PAGE" || all[r][1].text != "SLOT" || all[r][2].text != "REASON")) {
            d.headerProblem = "the first columns are " + all[r][0].text + "," + all[r][1].text + "," + all[r][2].text;
        }
        d.records.emplace_back(all[r].begin() + 3, all[r].end());
        if (r > 0) {
            try {
                d.reasons[std::stoll(all[r][3].text)] = all[r][2].text;
            } catch (const std::exception&) {
            }
        }
    }
    return d;
}

const json* ReportEntry(const json& summary, int relationId) {
    if (!summary.contains("report") || !summary["report"].contains("relations")) return nullptr;
    for (const auto& r : summary["report"]["relations"]) {
        if (r.value("relation_id", -1) == relationId) return &r;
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
    ASSERT_EQ(l.fragmentPages.size(), 12u);
    ASSERT_EQ(l.docPages.size(), 8u);

    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image image = l.image;
        const Wound w = c.wound(image, l);
        ASSERT_FALSE(w.pages.empty() && w.named.empty());
        const test::TempDir dir;
        const std::string file = dir.Write("damage.fdb", image.bytes);
        const test::CliRunner cli;

        // The tables are still listed, by name or, with RDB$RELATIONS gone, as unknown_name_<id>.
        const auto withFlags = [&](std::vector<std::string> args) {
            args.insert(args.end(), w.openFlags.begin(), w.openFlags.end());
            return args;
        };
        // Without them the file can not be opened, and each refusal names the flag of the question it stopped at.
        for (std::size_t given = 0; given < w.openFlags.size(); given += 2) {
            std::vector<std::string> args = {"relations", file};
            args.insert(args.end(), w.openFlags.begin(), w.openFlags.begin() + static_cast<std::ptrdiff_t>(given));
            const auto refused = cli.Run(args);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_NE(refused.err.find(w.openFlags[given] + " auto"), std::string::npos) << refused.err;
        }
        const auto listed = cli.Run(withFlags({"relations", file, "--json"}));
        EXPECT_TRUE(listed.exitCode == 0 || listed.exitCode == 1) << listed.exitCode << " " << listed.err;
        std::map<int, std::string> names;
        try {
            const json doc = json::parse(listed.out);
            for (const auto& rel : doc.at("relations")) names[rel.at("id").get<int>()] = rel.value("name", "");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "relations: no JSON (" << e.what() << "): " << listed.err << listed.out.substr(0, 500);
        }
        for (const EngineTable* t : l.Tables()) {
            const std::string expected = w.namesLost ? "unknown_name_" + std::to_string(t->relationId) : t->name;
            EXPECT_EQ(names[t->relationId], expected);
        }

        const fs::path out = dir.Path() / "csv";
        const fs::path reportFile = dir.Path() / "loss.json";
        const auto r = cli.Run(withFlags({"dump", file, "--out", out.string(), "--report", reportFile.string(), "--json"}));
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
        json summary;
        try {
            summary = json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "dump: no JSON summary (" << e.what() << "), exit " << r.exitCode << ": " << r.err
                          << r.out.substr(0, 500);
            continue;
        }
        // The report file holds what the summary reports.
        EXPECT_EQ(json::parse(test::ReadFileText(reportFile.string())), summary["report"]);

        for (const EngineTable* t : l.Tables()) {
            SCOPED_TRACE(t->name);
            const json* entry = FileEntry(summary, t->relationId);
            const json* loss = ReportEntry(summary, t->relationId);
            ASSERT_TRUE(entry && loss) << summary.dump().substr(0, 800);
            const std::string base = w.namesLost ? "unknown_name_" + std::to_string(t->relationId) : t->name;
            EXPECT_EQ(fs::path(entry->value("file", "")).filename().string(), base + ".csv");
            const auto mainRecords = ReadCsv(out / (base + ".csv"));
            const oracle::CsvCheck main = oracle::CheckCsv(*t, mainRecords, !w.namesLost);
            EXPECT_EQ(main.headerProblem, "");
            const DamagedRows damaged = ReadDamaged(out / (base + ".damaged.csv"));
            EXPECT_EQ(damaged.headerProblem, "");
            const oracle::CsvCheck apart = oracle::CheckCsv(*t, damaged.records, !w.namesLost);

            const bool big = t == &l.big;
            std::size_t spared = 0, recordsLost = 0, partial = 0, blobsLost = 0, formatLost = 0;
            for (const auto& [id, values] : t->rows) {
                const bool recordLost = w.Lost(l.recordPage.at(t->relationId).at(id));
                std::string lostField;  // the field a destroyed page took from an intact record
                if (!recordLost && big && l.blobPage.count(id) && w.Lost(l.blobPage.at(id))) lostField = "NOTE";
                if (!recordLost && t == &l.docs) {
                    for (const std::uint32_t page : l.docPages.at(id)) {
                        if (w.Lost(page)) lostField = "DOC";
                    }
                }
                if (!recordLost && t == &l.wide) {
                    for (const std::uint32_t page : l.fragmentPages.at(id)) {
                        if (w.Lost(page)) lostField = "BODY";
                    }
                }
                const auto inMain = main.rows.find(id);
                const auto inApart = apart.rows.find(id);
                if (recordLost) {
                    ++recordsLost;
                    // Gone with its page: whatever is still written of it never passes for a whole row, unless
                    // the wound is one nothing can tell from data (a flipped bit).
                    if (!w.silent && inMain != main.rows.end() && !inMain->second.empty()) {
                        ADD_FAILURE() << "ID " << id << " from a destroyed page written as whole: " << inMain->second.front();
                    }
                    continue;
                }
                if (t->relationId == w.lostFormatRelation && id <= 3) {
                    ++formatLost;
                    EXPECT_TRUE(inMain == main.rows.end() && inApart == apart.rows.end()) << "ID " << id << " of a lost format written";
                    continue;
                }
                if (!lostField.empty()) {
                    ++partial;
                    if (lostField != "BODY") ++blobsLost;
                    EXPECT_EQ(inMain, main.rows.end()) << "ID " << id << " without its " << lostField << " written as whole";
                    if (inApart == apart.rows.end()) {
                        ADD_FAILURE() << "ID " << id << " without its " << lostField << " not written apart";
                        continue;
                    }
                    // Every other value exact; the reason names what is missing.
                    for (const auto& problem : inApart->second) {
                        if (problem.rfind(lostField + ":", 0) != 0) ADD_FAILURE() << "ID " << id << " " << problem;
                    }
                    const std::string& reason = damaged.reasons.at(id);
                    EXPECT_TRUE(reason.find(lostField) != std::string::npos || reason.find("fragment chain cut") != std::string::npos)
                        << "ID " << id << ": " << reason;
                    continue;
                }
                ++spared;
                if (inMain == main.rows.end()) {
                    ADD_FAILURE() << "ID " << id << " on intact pages is not written"
                                  << (inApart != apart.rows.end() ? " (written apart: " + damaged.reasons.at(id) + ")" : "");
                    continue;
                }
                for (const auto& problem : inMain->second) ADD_FAILURE() << "ID " << id << " " << problem;
            }
            for (const long long id : main.duplicates) ADD_FAILURE() << "ID " << id << " written twice";
            if (w.garbage || w.endPage != 0) {
                // Noise may read as records; none of them may take the place of a real row.
                EXPECT_LE(main.strayRows.size() + apart.strayRows.size(), kMaxRecords);
            } else {
                for (const auto& stray : main.strayRows) ADD_FAILURE() << "a row nobody wrote: " << stray;
                for (const auto& stray : apart.strayRows) ADD_FAILURE() << "a damaged row nobody wrote: " << stray;
            }

            // The loss report accounts for every row the engine has.
            EXPECT_EQ(loss->value("rows", -1LL), static_cast<long long>(mainRecords.empty() ? 0 : mainRecords.size() - 1));
            EXPECT_EQ(loss->value("damaged_rows", -1LL), static_cast<long long>(damaged.records.empty() ? 0 : damaged.records.size() - 1));
            EXPECT_EQ(loss->value("unreadable_blobs", -1LL), static_cast<long long>(blobsLost));
            const json notDecodable = loss->value("not_decodable", json::object());
            EXPECT_EQ(notDecodable.value("format 1 missing", 0LL), static_cast<long long>(formatLost)) << notDecodable.dump();
            EXPECT_EQ(loss->value("format_rebuilt", false), w.formatsRebuilt);
            // The pages this table had: its records', its fragments', its blobs'.
            const std::vector<std::uint32_t> dataPages = l.image.DataPages(t->relationId);
            std::set<std::uint32_t> own(dataPages.begin(), dataPages.end());
            if (t == &l.docs) {
                for (const auto& [id, pages] : l.docPages) own.insert(pages.begin(), pages.end());
            }
            bool wounded = false;
            std::size_t zeroedListed = 0;  // data pages its pointer pages name, now zero
            for (const std::uint32_t page : own) {
                wounded |= w.Lost(page);
                const bool zero = page < image.Pages() && std::all_of(image.Page(page), image.Page(page) + kPageSize,
                                                                      [](std::uint8_t b) { return b == 0; });
                if (w.pages.count(page) && zero && l.image.IsData(page, t->relationId) && !(l.image.Page(page)[1] & 1)) ++zeroedListed;
            }
            if (!w.silent) {
                EXPECT_EQ(loss->value("whole", false), !wounded && formatLost == 0);
            }
            if (std::string(c.name) != "zeroed pointer page") {
                EXPECT_GE(loss->value("unreadable_pages", -1LL), static_cast<long long>(zeroedListed));
            }
            std::cout << "[ " << c.name << " ] " << t->name << ": " << spared << " rows exact, " << partial
                      << " written apart without a lost value, " << formatLost << " of a lost format, " << recordsLost
                      << " on destroyed pages, " << main.strayRows.size() + apart.strayRows.size() << " read from noise\n";
        }

        // The log names what was destroyed.
        const std::string log = test::ReadFileText(cli.LogFile());
        if (!w.silent) {
            for (const std::uint32_t page : w.pages) EXPECT_TRUE(LogNamesPage(log, page)) << "page " << page << " not named in the log";
        }
        for (const std::uint32_t page : w.named) EXPECT_TRUE(LogNamesPage(log, page)) << "page " << page << " not named in the log";

        // recover makes of the same wounded file a database whose tables hold exactly the dump's whole rows,
        // as the engine reads them from it, and beside each table the rows that are not whole.
        {
            const std::string made = (dir.Path() / "new.fdb").string();
            const auto recovered = cli.Run(withFlags({"recover", file, "--to", made, "--json"}));
            EXPECT_TRUE(recovered.exitCode == 0 || recovered.exitCode == 1) << recovered.exitCode << " " << recovered.err;
            ASSERT_TRUE(fs::exists(made)) << recovered.out << recovered.err;
            const auto validated = test::RunEngineTool("gfix", {"-v", "-full", made});
            EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
            EXPECT_EQ(validated.out + validated.err, "");
            json made_report;
            try {
                made_report = json::parse(recovered.out)["report"];
            } catch (const std::exception& e) {
                ADD_FAILURE() << "recover: no JSON (" << e.what() << "): " << recovered.err << recovered.out.substr(0, 500);
            }
            for (const EngineTable* t : l.Tables()) {
                SCOPED_TRACE("recovered " + t->name);
                const std::string base = w.namesLost ? "unknown_name_" + std::to_string(t->relationId) : t->name;
                const auto mainRecords = ReadCsv(out / (base + ".csv"));
                const DamagedRows damaged = ReadDamaged(out / (base + ".damaged.csv"));
                const std::size_t whole = mainRecords.empty() ? 0 : mainRecords.size() - 1;
                const std::size_t apart = damaged.records.empty() ? 0 : damaged.records.size() - 1;
                const auto count = [&](const std::string& table) -> long long {
                    const auto rows = oracle::Isql(made).Query("SELECT COUNT(*) AS N FROM " + oracle::Quoted(table) + ";\n");
                    return rows.empty() ? -1 : std::stoll(rows.front().at("N"));
                };
                const json* entry = nullptr;
                if (made_report.contains("relations")) {
                    for (const auto& r : made_report["relations"]) {
                        if (r.value("relation_id", -1) == t->relationId) entry = &r;
                    }
                }
                ASSERT_NE(entry, nullptr);
                // A row the wound changed unseen may hold what its column can not (a string grown past its
                // length): the destination refuses it, and the report counts it.
                long long refused = 0;
                const json reasons = entry->value("refused", json::object());
                for (const auto& [why, n] : reasons.items()) refused += n.get<long long>();
                if (!w.silent) {
                    EXPECT_EQ(refused, 0);
                }
                EXPECT_EQ(count(base) + refused, static_cast<long long>(whole));
                EXPECT_EQ(entry->value("rows", -1LL) + refused, static_cast<long long>(whole));
                EXPECT_EQ(entry->value("damaged_rows", -1LL), static_cast<long long>(apart));
                if (apart > 0) {
                    EXPECT_EQ(entry->value("rows_not_whole_table", ""), base + "$DAMAGED");
                    EXPECT_EQ(count(base + "$DAMAGED"), static_cast<long long>(apart));
                }
                if (w.namesLost) continue;  // the columns are UNKFLD_n: the counts are what can be compared
                const EngineTable got = oracle::ReadEngineTable(made, base);
                const oracle::CsvCheck check = oracle::CheckCsv(got, mainRecords);
                if (refused == 0) {
                    oracle::ExpectCsvEqualsEngine(got, check);
                } else {
                    // Every row the table holds is the dump's, value for value; only the refused ones are missing.
                    EXPECT_EQ(static_cast<long long>(check.strayRows.size()), refused);
                    EXPECT_TRUE(check.Missing(got).empty());
                    for (const auto& [id, problems] : check.rows) EXPECT_TRUE(problems.empty()) << "ID " << id;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvandel

namespace korvandel {
namespace {

// The last volume of a three-volume database gone: the rows on the first two come out exactly, the rest
// only in the loss report; nothing on a lost page is written as a row.
TEST(CliDamageTest, ALostVolumeCostsOnlyTheRowsOnIt) {
    const std::vector<std::string> volumes = {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                              test::EngineFixture("multi.fd3")};
    const test::EngineCopies engine(volumes);
    const EngineTable t = oracle::ReadEngineTable(engine.Primary(), "T");
    ASSERT_EQ(t.rows.size(), 1500u);

    // Every page names its own number; a secondary volume's header page is not one of the numbered ones.
    std::map<std::uint32_t, std::uint32_t> pageOfSequence;  // of T's data pages
    std::set<std::uint32_t> lostVolumePages;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        Image image{test::ReadFileBytes(volumes[v])};
        for (std::uint32_t n = v == 0 ? 0 : 1; n < image.Pages(); ++n) {
            const std::uint32_t number = Get32(image.Page(n) + 12);
            if (v == 2) lostVolumePages.insert(number);
            if (image.IsData(n, t.relationId)) pageOfSequence[Get32(image.Page(n) + 16)] = number;
        }
    }
    std::set<long long> onLostVolume;
    for (const auto& row : oracle::Isql(engine.Primary()).Query(
             "SELECT ID, CAST(RDB$DB_KEY AS VARCHAR(8) CHARACTER SET OCTETS) AS DBKEY FROM T;\n")) {
        const std::string key = oracle::FromHex(row.at("DBKEY"));
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
        const std::uint64_t number = (Get32(k + 4) | (static_cast<std::uint64_t>(k[2]) << 32)) - 1;
        const auto page = pageOfSequence.find(static_cast<std::uint32_t>(number / kMaxRecords));
        ASSERT_NE(page, pageOfSequence.end()) << "record " << number;
        if (lostVolumePages.count(page->second)) onLostVolume.insert(std::stoll(row.at("ID")));
    }
    ASSERT_GT(onLostVolume.size(), 100u);
    ASSERT_LT(onLostVolume.size(), 1400u);

    const test::TempDir dir;
    const std::string first = dir.Copy(volumes[0], "multi.fdb");
    const std::string second = dir.Copy(volumes[1], "multi.fd2");
    const test::CliRunner cli;
    const fs::path out = dir.Path() / "csv";
    const auto r = cli.Run({"dump", first, second, "--out", out.string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json summary = json::parse(r.out);
    const oracle::CsvCheck check = oracle::CheckCsv(t, oracle::ReadCsvFile((out / "T.csv").string()));
    EXPECT_EQ(check.headerProblem, "");
    for (const auto& [id, values] : t.rows) {
        const auto written = check.rows.find(id);
        if (onLostVolume.count(id)) {
            EXPECT_EQ(written, check.rows.end()) << "ID " << id << " of the lost volume written";
        } else if (written == check.rows.end()) {
            ADD_FAILURE() << "ID " << id << " of an intact volume not written";
        } else {
            for (const auto& problem : written->second) ADD_FAILURE() << "ID " << id << " " << problem;
        }
    }
    EXPECT_TRUE(check.strayRows.empty() && check.duplicates.empty());
    const json* loss = ReportEntry(summary, t.relationId);
    ASSERT_NE(loss, nullptr) << summary.dump().substr(0, 800);
    EXPECT_EQ(loss->value("rows", -1LL), static_cast<long long>(t.rows.size() - onLostVolume.size()));
    EXPECT_FALSE(loss->value("whole", true));
    // T's pointer pages are on the first volume and list every data page the lost one held: each is counted.
    std::set<std::uint32_t> lostPages;
    for (const auto& [sequence, page] : pageOfSequence) {
        if (lostVolumePages.count(page)) lostPages.insert(page);
    }
    EXPECT_EQ(loss->value("unreadable_pages", -1LL), static_cast<long long>(lostPages.size()));
    // A dump for people ends with the same accounting as a table.
    const auto human = cli.Run({"dump", first, second, "--out", (dir.Path() / "human").string()});
    EXPECT_EQ(human.exitCode, 0) << human.err;
    const std::regex line("\\n\\s*" + std::to_string(t.relationId) + "\\s+T\\s+" + std::to_string(t.rows.size() - onLostVolume.size()) +
                          "\\s+0\\s+0\\s+0\\s+0\\s+" + std::to_string(lostPages.size()) + "\\s+0\\s*\\n");
    const std::size_t table = human.out.find("What was read, and what could not be:\n");
    ASSERT_NE(table, std::string::npos) << human.out;
    EXPECT_TRUE(std::regex_search(human.out.substr(table), line)) << human.out;
    std::cout << "[ last volume gone ] T: " << t.rows.size() - onLostVolume.size() << " rows exact, " << onLostVolume.size()
              << " on the lost volume, " << loss->value("unreadable_pages", -1LL) << " of its " << lostPages.size()
              << " data pages reported unreadable\n";
}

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
