// The system relations decoded from the pages must equal, record for record and column for column, what
// the engine itself returns for the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "metadata/layout_choice.h"
#include "metadata/relation_reader.h"
#include "metadata/system_record.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using Row = std::vector<std::string>;

std::string DoubleText(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", d);
    return text;
}

// The columns the engine can return as text for a layout: every named column but blob ids.
std::vector<const Column*> ComparableColumns(const SystemLayout& layout) {
    std::vector<const Column*> columns;
    for (const auto& c : layout.columns) {
        if (!c.name.empty() && c.type != ColumnType::BlobId) columns.push_back(&c);
    }
    return columns;
}

std::vector<Row> EngineRows(const std::string& db, const std::string& relation,
                            const std::vector<const Column*>& columns) {
    std::string select;
    for (const Column* c : columns) select += (select.empty() ? "" : ", ") + c->name;
    std::vector<Row> rows = test::IsqlListRows(db, "SELECT " + select + " FROM " + relation, columns.size());
    for (Row& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] != "<null>" && columns[i]->type == ColumnType::Double) row[i] = DoubleText(std::stod(row[i]));
        }
    }
    return rows;
}

std::vector<Row> OurRows(const RecordList& records, const std::vector<const Column*>& columns) {
    std::vector<Row> rows;
    for (const auto& r : records) {
        const auto& record = static_cast<const TSystemRecord&>(*r);
        const auto& all = record.Layout().columns;
        Row row;
        for (const Column* c : columns) {
            const auto index = static_cast<std::size_t>(c - all.data());
            if (record.NullFlags() & (1u << index)) {
                row.push_back("<null>");
                continue;
            }
            const ColumnValue& v = record.Value(index);
            switch (c->type) {
                case ColumnType::Char:
                case ColumnType::Varchar: row.push_back(v.text); break;
                case ColumnType::Double: row.push_back(DoubleText(v.Double())); break;
                default: row.push_back(std::to_string(v.number)); break;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SystemRelations, EveryRelationEqualsWhatTheEngineReturns) {
    for (const char* name : {"page8k.fdb", "multi.fdb"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> files = {test::EngineFixture(name)};
        if (std::string(name) == "multi.fdb") {
            files.push_back(test::EngineFixture("multi.fd2"));
            files.push_back(test::EngineFixture("multi.fd3"));
        }
        test::TempDir dir;
        // The engine reads copies: an attachment rewrites the header page.
        const test::EngineCopies copies(files);
        const std::string& engineCopy = copies.Primary();
        std::map<int, std::vector<Row>> engine;
        for (int id : SystemRelationIds()) {
            const auto columns = ComparableColumns(*SelectLayout(id, ODS_FB_12_0));
            engine[id] = EngineRows(engineCopy, SystemRelationName(id), columns);
            std::sort(engine[id].begin(), engine[id].end());
        }
        test::TestContext tc;
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), files, false, 0, VolumeAccess::ReadOnly);
        TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
        ASSERT_EQ(image.Ods(), ODS_FB_12_0);
        TRelationRecordExtracter extracter(image);
        for (int id : SystemRelationIds()) {
            SCOPED_TRACE(SystemRelationName(id));
            TSystemRecordConstructor constructor(id, image.Ods(), &tc.Log());
            auto ours = OurRows(extracter.ReadRelation(id, constructor, kReadNormal), ComparableColumns(constructor.Layout()));
            std::sort(ours.begin(), ours.end());
            // The single-file fixture has a row in every one of them; the multi-file one has no foreign key.
            if (std::string(name) == "page8k.fdb") {
                ASSERT_FALSE(engine[id].empty());
            }
            EXPECT_EQ(ours.size(), engine[id].size());
            EXPECT_EQ(ours, engine[id]);
        }
    }
}

// A header may name another version than the engine that wrote the system relations: their records then
// read in the layouts they were written in, chosen by how they decode, and the log says so. A Firebird 3
// file read as Firebird 4 (whose names are 252 bytes wide) still gives what the engine returns.
TEST(SystemRelations, RecordsReadInTheLayoutTheyWereWrittenInWhateverTheHeaderSays) {
    const std::string file = test::EngineFixture("page8k.fdb");
    test::TempDir dir;
    const test::EngineCopies copies({file});
    test::TestContext tc;
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {file}, false, ODS_FB_13_0, VolumeAccess::ReadOnly);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    ASSERT_EQ(image.Ods(), ODS_FB_13_0);
    TRelationRecordExtracter extracter(image);
    for (int id : {kRdbRelations, kRdbRelationFields, kRdbFields, kRdbIndices, kRdbGenerators, kRdbDatabase}) {
        SCOPED_TRACE(SystemRelationName(id));
        TSystemRecordConstructor constructor = SystemRecordConstructorFor(image, id);
        EXPECT_NE(&constructor.Layout(), SelectLayout(id, ODS_FB_13_0));
        const auto columns = ComparableColumns(constructor.Layout());
        auto engine = EngineRows(copies.Primary(), SystemRelationName(id), columns);
        auto ours = OurRows(extracter.ReadRelation(id, constructor, kReadNormal), columns);
        std::sort(engine.begin(), engine.end());
        std::sort(ours.begin(), ours.end());
        ASSERT_FALSE(engine.empty());
        EXPECT_EQ(ours, engine);
        EXPECT_EQ(tc.CountInLog(std::string(SystemRelationName(id)) + ": of "), 1);
    }
    EXPECT_EQ(tc.CountInLog("the version the header names"), 9);

    // Read as what it is, nothing is overruled.
    test::TestContext plain;
    OpenedVolumes own = OpenVolumesInTurn(plain.Ctx(), {file}, false, 0, VolumeAccess::ReadOnly);
    TLowestDBStructure healthy(plain.Ctx(), std::move(own.volumes));
    for (int id : SystemRelationIds()) EXPECT_EQ(&ChosenSystemLayout(healthy, id), SelectLayout(id, healthy.Ods())) << id;
    EXPECT_EQ(plain.CountInLog("the version the header names"), 0);
}

}  // namespace
}  // namespace korvandel
