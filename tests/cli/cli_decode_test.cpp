// korvandel-cli records --decode, field by field against the engine's own reading of the same file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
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

using nlohmann::json;

constexpr std::uint32_t kPageSize = 4096;  // types.sql makes its database with this page size

using oracle::EngineField;
using oracle::EngineTable;
using oracle::ReadEngineTable;
using oracle::kBigint, oracle::kBlob, oracle::kBoolean, oracle::kChar, oracle::kDate, oracle::kDouble, oracle::kFloat,
    oracle::kInteger, oracle::kSmallint, oracle::kTime, oracle::kTimestamp, oracle::kVarchar;

// ---- comparing one value ----------------------------------------------------------------------------

std::string Short(const json& value) {
    // The replace handler swaps invalid UTF-8 for replacement characters instead of throwing, and
    // text over 200 characters is cut with "..." so failure messages stay readable.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// Strings and blobs: text when the bytes are well-formed UTF-8 and text is allowed, else 0x and hex.
testing::AssertionResult SameBytes(const std::string& engine, const json& got, bool textAllowed, bool blankPadded) {
    // The type is checked first because get_ref throws on a value that is not a string.
    if (!got.is_string()) return testing::AssertionFailure() << "expected a string, got " << Short(got);
    return oracle::SameBytes(engine, got.get_ref<const std::string&>(), textAllowed, blankPadded);
}

testing::AssertionResult NearPrinted(const std::string& printed, const json& got) {
    // NearPrinted compares the number against the engine's printed text, with the tolerance set in
    // the oracle.
    if (!got.is_number()) return testing::AssertionFailure() << "expected a number, got " << Short(got);
    return oracle::NearPrinted(printed, got.get<double>());
}

testing::AssertionResult SameValue(const EngineField& f, const std::optional<std::string>& engine, const json& got) {
    // A missing engine value means null, and only a JSON null matches it.
    if (!engine) {
        if (got.is_null()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected null, got " << Short(got);
    }
    if (got.is_null()) return testing::AssertionFailure() << "got null for a value";
    const std::string& want = *engine;
    switch (f.type) {
        case kSmallint:
        case kInteger:
        case kBigint:
            // Unscaled integers are compared as dumped JSON text against the engine's text, so 42
            // must dump as "42". Scaled ones must arrive as a JSON string equal to the engine's
            // text.
            if (f.scale == 0) {
                if (!got.is_number_integer()) return testing::AssertionFailure() << "expected an integer, got " << Short(got);
                if (got.dump() != want) return testing::AssertionFailure() << "expected " << want << ", got " << got.dump();
                return testing::AssertionSuccess();
            }
            if (got != want) return testing::AssertionFailure() << "expected \"" << want << "\", got " << Short(got);
            return testing::AssertionSuccess();
        case kFloat:
            if (got.is_number()) {
                const auto value = got.get<double>();
                // The value must survive a round trip through float, so 0.5 passes and the double
                // 0.1 fails. Non-numbers fall through to NearPrinted, which reports the wrong
                // type.
                if (static_cast<double>(static_cast<float>(value)) != value) {
                    return testing::AssertionFailure() << got.dump() << " is no single-precision value";
                }
            }
            return NearPrinted(want, got);
        case kDouble: return NearPrinted(want, got);
        case kDate:
        case kTime:
        case kTimestamp:
            if (got != want) return testing::AssertionFailure() << "expected \"" << want << "\", got " << Short(got);
            return testing::AssertionSuccess();
        case kBoolean:
            // The engine's text "TRUE" expects true, and any other text expects false.
            if (!got.is_boolean() || got.get<bool>() != (want == "TRUE")) {
                return testing::AssertionFailure() << "expected " << want << ", got " << Short(got);
            }
            return testing::AssertionSuccess();
        // CHAR is compared blank-padded and VARCHAR is not; both allow text unless the field's
        // charset is 1. A blob allows text only when its subType is 1.
        case kChar: return SameBytes(want, got, f.charset != 1, true);
        case kVarchar: return SameBytes(want, got, f.charset != 1, false);
        case kBlob: return SameBytes(want, got, f.subType == 1, false);
        default: return testing::AssertionFailure() << "no comparison for field type " << f.type;
    }
}

// ---- comparing a relation ---------------------------------------------------------------------------

struct Tally {
    // Counters that the tests check against the engine's row and field counts.
    std::size_t rowsMatched = 0;
    std::size_t valuesCompared = 0;
    std::size_t droppedChecked = 0;
    // The format numbers seen on decoded records, checked against 1..formats.
    std::set<int> formats;
};

// Every record the command decodes against the engine's row of the same ID; every engine row found once.
Tally CompareRelation(const EngineTable& t, const json& doc) {
    Tally tally;
    EXPECT_EQ(doc.value("relation_id", -1), t.relationId);
    // The last field's id is used as the highest id: decoded records carry one entry per id from 0
    // to it.
    const int lastId = t.fields.back().id;
    // Ids between 0 and lastId that are not in this set belong to dropped columns.
    std::set<int> present;
    for (const auto& f : t.fields) present.insert(f.id);
    std::set<long long> seen;
    for (const auto& rec : doc.at("records")) {
        SCOPED_TRACE("record " + Short(rec.value("page", json())) + "/" + Short(rec.value("slot", json())));
        // Each record must be a normal version that decoded with no failed field.
        EXPECT_EQ(rec.value("version", ""), "normal");
        EXPECT_EQ(rec.value("failed_fields", -1), 0);
        if (rec.contains("format") && rec["format"].is_number_integer()) tally.formats.insert(rec["format"].get<int>());
        if (!rec.contains("fields") || !rec["fields"].is_array()) {
            ADD_FAILURE() << "no fields: " << Short(rec);
            continue;
        }
        const json& fields = rec["fields"];
        // The field array is indexed by field id, so live ids 0, 1 and 3 give 4 entries, and entry
        // 2 must be null.
        if (fields.size() != static_cast<std::size_t>(lastId) + 1) {
            ADD_FAILURE() << "expected " << lastId + 1 << " fields, got " << fields.size();
            continue;
        }
        // Field 0 holds the ID that links the record to the engine's row.
        if (!fields[0].is_number_integer()) {
            ADD_FAILURE() << "no ID: " << Short(fields[0]);
            continue;
        }
        const long long id = fields[0].get<long long>();
        const auto row = t.rows.find(id);
        if (row == t.rows.end()) {
            ADD_FAILURE() << "ID " << id << " is not in the engine's table";
            continue;
        }
        // The same ID decoded twice fails here, and the record still counts as matched.
        EXPECT_TRUE(seen.insert(id).second) << "ID " << id << " decoded twice";
        ++tally.rowsMatched;
        for (const auto& f : t.fields) {
            EXPECT_TRUE(SameValue(f, row->second.at(f.id), fields[f.id])) << t.name << " ID " << id << " " << f.name;
            ++tally.valuesCompared;
        }
        // Each gap id is checked on every record, so droppedChecked grows by the number of gaps
        // per record.
        for (int i = 0; i <= lastId; ++i) {
            if (present.count(i)) continue;
            EXPECT_TRUE(fields[i].is_null()) << "dropped field " << i << " of ID " << id << ": " << Short(fields[i]);
            ++tally.droppedChecked;
        }
    }
    // Every engine row must also have been decoded, so this check and the one above together
    // require a one-to-one match.
    for (const auto& [id, values] : t.rows) EXPECT_TRUE(seen.count(id)) << t.name << " ID " << id << " not decoded";
    return tally;
}

json DecodeRelation(const test::CliRunner& cli, const std::string& file, int relationId) {
    const auto r = cli.Run({"records", file, "--relation-id", std::to_string(relationId), "--decode", "--json"});
    // Exit 1 is accepted as well; whether the records are right is judged from the JSON.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
    try {
        return json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "no JSON (" << e.what() << "), exit " << r.exitCode << ": " << r.err << r.out.substr(0, 500);
        // On unparsable output, an empty record list lets CompareRelation report each engine row
        // as not decoded instead of throwing.
        return json{{"records", json::array()}};
    }
}

// ---- the tests --------------------------------------------------------------------------------------

struct TableCase {
    const char* table;
    int minFormats;                 // records written in at least this many formats
    std::size_t minDroppedFields;   // ids left by dropped columns, checked on every record
    std::size_t minBlobBytes;       // the longest blob of the table
};

TEST(CliDecodeTest, EveryFieldMatchesTheEngine) {
    // A blob longer than a page of blob page numbers can reach needs pages of those numbers.
    constexpr std::size_t kBeyondOnePointerPage = (kPageSize / 4) * kPageSize;
    const TableCase cases[] = {
        {"ALL_TYPES", 1, 0, kBeyondOnePointerPage},
        {"EVOLVING", 4, 1, 1},
    };
    const test::TempDir dir;
    const std::string file = dir.Copy(test::EngineFixture("types.fdb"), "types.fdb");
    std::vector<EngineTable> tables;
    for (const auto& c : cases) tables.push_back(ReadEngineTable(file, c.table));  // the engine is done before we open it
    const test::CliRunner cli;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TableCase& c = cases[i];
        const EngineTable& t = tables[i];
        SCOPED_TRACE(c.table);
        // An empty table would make every count below pass trivially.
        ASSERT_FALSE(t.rows.empty());
        EXPECT_GE(t.formats, c.minFormats);
        EXPECT_GE(t.longestBlob, c.minBlobBytes);
        const Tally tally = CompareRelation(t, DecodeRelation(cli, file, t.relationId));
        EXPECT_EQ(tally.rowsMatched, t.rows.size());
        EXPECT_EQ(tally.valuesCompared, t.rows.size() * t.fields.size());
        // At least the minimum of dropped ids is checked on each row.
        EXPECT_GE(tally.droppedChecked, c.minDroppedFields * t.rows.size());
        // Every format the engine wrote for the relation has records here.
        std::set<int> allFormats;
        // Formats are numbered from 1, so each of 1..t.formats must appear among the decoded
        // records.
        for (int n = 1; n <= t.formats; ++n) allFormats.insert(n);
        EXPECT_EQ(tally.formats, allFormats);
    }
}

std::size_t ZeroPages(const std::string& path, const std::function<bool(const test::Bytes&)>& pick) {
    // The file is read page by page at multiples of kPageSize, and each page the predicate picks
    // is overwritten with zeros in place. The count of zeroed pages is returned.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    test::Bytes page(kPageSize);
    const test::Bytes zeros(kPageSize, 0);
    std::size_t zeroed = 0;
    for (std::streamoff at = 0;; at += kPageSize) {
        file.seekg(at);
        // The loop stops at the end of the file or at a short read, so a trailing partial page is
        // never touched.
        if (!file.read(reinterpret_cast<char*>(page.data()), kPageSize)) break;
        if (!pick(page)) continue;
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(zeros.data()), kPageSize);
        ++zeroed;
    }
    // Closing flushes the zeros to disk before the command reads the file.
    file.close();
    return zeroed;
}

TEST(CliDecodeTest, LongBlobsSurviveLostPointerPages) {
    const test::TempDir dir;
    const std::string file = dir.Copy(test::EngineFixture("types.fdb"), "types.fdb");
    const EngineTable t = ReadEngineTable(file, "ALL_TYPES");
    // Blobs of pages of data, and one beyond what a page of page numbers reaches.
    std::size_t pagedBlobs = 0;
    for (const auto& [id, values] : t.rows) {
        for (const auto& f : t.fields) {
            if (f.type == kBlob && values.at(f.id) && values.at(f.id)->size() > kPageSize) ++pagedBlobs;
        }
    }
    // At least two blobs must span more than one page, so lost pointer pages actually matter.
    ASSERT_GE(pagedBlobs, 2u);
    ASSERT_GE(t.longestBlob, (kPageSize / 4) * kPageSize);

    // The relation's pointer pages (type 4, relation id at 26) and every blob page of page numbers
    // (type 8 with flag 1).
    const std::size_t pointerPages = ZeroPages(file, [&](const test::Bytes& p) {
        // The relation id is read little-endian from the two bytes at 26.
        return p[0] == 4 && (p[26] | (p[27] << 8)) == t.relationId;
    });
    // The flag is bit 0x01 of byte 1.
    const std::size_t blobPointerPages = ZeroPages(file, [](const test::Bytes& p) { return p[0] == 8 && (p[1] & 0x01); });
    // Each pass must zero at least one page, or the decode below proves nothing.
    ASSERT_GE(pointerPages, 1u);
    ASSERT_GE(blobPointerPages, 1u);

    // Records and blobs are found by reading every page: all of them decode as before.
    const test::CliRunner cli;
    // The engine table was read before the damage, so it still gives the expected values.
    const Tally tally = CompareRelation(t, DecodeRelation(cli, file, t.relationId));
    EXPECT_EQ(tally.rowsMatched, t.rows.size());
    EXPECT_EQ(tally.valuesCompared, t.rows.size() * t.fields.size());
}

}  // namespace
}  // namespace korvandel
