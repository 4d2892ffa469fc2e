// Direct Fix on copies of an engine-made database damaged one way each, the engine as the judge: diagnose
// finds the damage, fix leaves a file on which gfix -v -full reports nothing, that the engine backs up and
// restores, and from which neither the dump nor the restored database lacks a row the dump read before the
// fix, but for the rows the fix log names as removed. undo gives the damaged file back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>

#include "cli/cli_json.h"
#include "cli/repair_oracle.h"
#include "storage/byte_reader.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;
using namespace repair_oracle;

constexpr std::uint8_t kTipType = 3, kPointerType = 4, kDataType = 5, kBlobType = 8;
constexpr std::uint16_t kIncomplete = 0x08, kFragment = 0x04;

// The user relation with the most data pages: the one whose pages every wound below can spare a few of.
int BusiestRelation(const test::Bytes& b) {
    std::map<int, int> pages;
    for (const std::size_t p : PagesOf(b, kDataType)) {
        const int relation = DecodeLE<std::uint16_t>(b.data() + p * kPage + 20);
        if (relation >= 128) ++pages[relation];
    }
    return std::max_element(pages.begin(), pages.end(), [](const auto& x, const auto& y) { return x.second < y.second; })->first;
}

void Noise(std::uint8_t* at, std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<std::uint8_t>(random());
}

struct Wound {
    const char* name;
    std::function<void(test::Bytes&)> apply;
    std::vector<std::string> openFlags;  // what the damaged copy needs to be opened at all
    bool removesRows = false;            // records the engine would trip on: the fix removes them
};

const std::vector<Wound>& Wounds() {
    static const std::vector<Wound> kWounds = {
        {"a table's first pointer page zeroed",
         [](test::Bytes& b) {
             const int relation = BusiestRelation(b);
             for (const std::size_t p : PagesOf(b, kPointerType, relation, 26)) {
                 if (DecodeLE<std::uint32_t>(PageAt(b, p) + 16) == 0) std::fill_n(PageAt(b, p), kPage, 0);
             }
         },
         {}},
        {"page inventory page zeroed", [](test::Bytes& b) { std::fill_n(PageAt(b, 1), kPage, 0); }, {}},
        {"RDB$PAGES pointer page zeroed", [](test::Bytes& b) { std::fill_n(PageAt(b, 3), kPage, 0); }, {}},
        {"first transaction inventory page zeroed",
         [](test::Bytes& b) { std::fill_n(PageAt(b, PagesOf(b, kTipType).front()), kPage, 0); },
         {}},
        {"16-byte header of five data pages random",
         [](test::Bytes& b) {
             const auto pages = PagesOf(b, kDataType, BusiestRelation(b), 20);
             for (const std::size_t i : {3u, 10u, 20u, 30u, 40u}) Noise(PageAt(b, pages.at(i)), 16, static_cast<std::uint32_t>(i));
         },
         {}},
        {"a blob page overwritten with random bytes",
         [](test::Bytes& b) {
             const auto pages = PagesOf(b, kBlobType);
             Noise(PageAt(b, pages.at(pages.size() / 2)), kPage, 1234);
         },
         {}},
        {"bits flipped in records, and a fragment chain cut",
         [](test::Bytes& b) {
             // The first run of three records, one longer or shorter than its format, and the first fragment
             // a chain leads to, gone from its page.
             const auto pages = PagesOf(b, kDataType, BusiestRelation(b), 20);
             for (const std::size_t i : {5u, 15u, 25u}) {
                 std::uint8_t* page = PageAt(b, pages.at(i));
                 page[DecodeLE<std::uint16_t>(page + 24 + 4 * 2) + 13] ^= 0x01;
             }
             for (const std::size_t p : PagesOf(b, kDataType)) {
                 std::uint8_t* page = PageAt(b, p);
                 if (DecodeLE<std::uint16_t>(page + 20) < 128) continue;
                 for (std::size_t slot = 0; slot < DecodeLE<std::uint16_t>(page + 22); ++slot) {
                     const std::uint16_t offset = DecodeLE<std::uint16_t>(page + 24 + 4 * slot);
                     if (offset == 0) continue;
                     const std::uint16_t flags = DecodeLE<std::uint16_t>(page + offset + 10);
                     if (!(flags & kIncomplete) || (flags & kFragment)) continue;
                     const std::uint32_t next = DecodeLE<std::uint32_t>(page + offset + 16);
                     const std::uint16_t line = DecodeLE<std::uint16_t>(page + offset + 20);
                     EncodeLE<std::uint32_t>(PageAt(b, next) + 24 + 4 * line, 0);
                     return;
                 }
             }
             FAIL() << "no record of a user relation is in fragments";
         },
         {},
         true},
        {"header page zeroed", [](test::Bytes& b) { std::fill_n(PageAt(b, 0), kPage, 0); }, {"--ods", "auto", "--page-size", "auto"}},
    };
    return kWounds;
}

struct Dumped {
    std::map<int, std::string> names;  // user relations by id
    std::map<int, long long> rows;     // whole rows and rows not whole
};

Dumped Dump(const test::CliRunner& cli, const std::string& db, const std::string& out, const std::vector<std::string>& flags) {
    std::vector<std::string> args = {"dump", db, "--out", cli.Dir().File(out), "--json"};
    args.insert(args.end(), flags.begin(), flags.end());
    const auto r = cli.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Dumped d;
    const json doc = test::JsonOf(r);
    if (!doc.contains("report")) return d;
    for (const auto& rel : doc["report"]["relations"]) {
        const int id = rel.value("relation_id", -1);
        if (id < 128) continue;
        d.names[id] = rel.value("name", "");
        d.rows[id] = rel.value("rows", 0LL) + rel.value("damaged_rows", 0LL);
    }
    return d;
}

// The records the fix log names as removed, by relation.
std::map<int, long long> Removed(const json& fix) {
    static const std::regex removed(R"(Record on page #\d+, slot \d+ \(relation #(\d+)\) removed)");
    std::map<int, long long> count;
    for (const auto& line : fix["log"]) {
        std::smatch m;
        const std::string text = line.get<std::string>();
        if (std::regex_search(text, m, removed)) ++count[std::stoi(m[1])];
    }
    return count;
}

TEST(CliRepairDamageTest, AfterFixTheEngineFindsNothingAndNoRowIsLostButTheOnesTheLogRemoves) {
    for (const Wound& w : Wounds()) {
        SCOPED_TRACE(w.name);
        const test::CliRunner cli;
        const std::string db = DamagedCopy(cli, "damage.fdb", "wounded.fdb", w.apply);
        const Dumped before = Dump(cli, db, "before", w.openFlags);
        ASSERT_EQ(before.names.size(), 4u);

        std::vector<std::string> diagnose = {"diagnose", db};
        diagnose.insert(diagnose.end(), w.openFlags.begin(), w.openFlags.end());
        EXPECT_EQ(cli.Run(diagnose).exitCode, 1) << "diagnose found nothing";

        const json fix = FixAndCheckUndo(cli, db, w.openFlags);
        EXPECT_EQ(fix.value("procedures_with_errors", -1), 0);
        const std::string verdict = Gfix(db);
        EXPECT_EQ(verdict.find("Summary of validation errors"), std::string::npos) << verdict;

        const std::map<int, long long> removed = Removed(fix);
        EXPECT_EQ(!removed.empty(), w.removesRows);
        // The repaired file opens with no help, and the engine backs it up and restores it.
        const Dumped after = Dump(cli, db, "after", {});
        std::vector<std::string> tables;
        for (const auto& [id, name] : before.names) tables.push_back(name);
        const auto restored = RestoredCounts(db, tables);
        for (const auto& [id, name] : before.names) {
            SCOPED_TRACE(name);
            const long long kept = before.rows.at(id) - (removed.count(id) ? removed.at(id) : 0);
            EXPECT_GE(after.rows.count(id) ? after.rows.at(id) : -1, kept);
            EXPECT_GE(restored.count(name) ? restored.at(name) : -1, kept);
        }
        // And diagnose finds nothing left.
        EXPECT_EQ(cli.Run({"diagnose", db}).exitCode, 0);
    }
}

}  // namespace
}  // namespace korvandel
