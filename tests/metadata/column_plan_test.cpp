// Where each field of a format goes in a new table: every field gets a column the destination can
// declare, a declaration that holds every value exactly, its source's place, and a word where it differs
// from the source; and what decides the dialect of a file whose header is lost.
#include <gtest/gtest.h>

#include <map>

#include "metadata/column_plan.h"
#include "metadata/ddl.h"
#include "metadata/source_dialect.h"
#include "storage/ods.h"

namespace korvandel {
namespace {

// The arguments come in the order code, length, scale, subType, which differs from the order Make
// takes them in. Descriptors are built in the form ODS_FB_12_0 uses.
TFormatBlobAnc D(int code, int length, int scale = 0, int subType = 0) {
    return TFormatBlobAnc::Make(DescriptorFormOf(ODS_FB_12_0), code, scale, length, subType, 0);
}

// Serves FieldFacts by field id. An unknown id gives an empty name, domain character set -1 and
// default FieldFacts. count is checked before operator[], so a lookup never adds an entry to the
// map.
class FakeColumns : public DdlColumnSource {
public:
    // The default character set 4 is the one the DDL tests confirm is UTF8.
    explicit FakeColumns(std::map<int, FieldFacts> facts, int defaultCharset = 4)
        : facts_(std::move(facts)), defaultCharset_(defaultCharset) {}
    std::string FieldNameById(int, int fieldId) override { return facts_.count(fieldId) ? facts_[fieldId].name : ""; }
    int DomainCharset(int, int fieldId) override { return facts_.count(fieldId) ? facts_[fieldId].domainCharset : -1; }
    int DefaultCharset() override { return defaultCharset_; }
    FieldFacts Facts(int, int fieldId) override { return facts_.count(fieldId) ? facts_[fieldId] : FieldFacts{}; }

private:
    std::map<int, FieldFacts> facts_;
    int defaultCharset_;
};

// A position of -1 leaves the field's source place unknown; the column order test shows this makes
// the format's own order stay.
FieldFacts Named(const char* name, int position = -1) {
    FieldFacts f;
    f.name = name;
    f.position = position;
    return f;
}

// The one column a single-descriptor format gives, planned for the target.
PlannedColumn One(const TFormatBlobAnc& d, FieldFacts facts, DestinationTraits target = {}, OdsVersion ods = ODS_FB_12_0) {
    // The fake knows only field id 0, the single descriptor's slot.
    FakeColumns source({{0, std::move(facts)}});
    // Relation 200 with format number 1; the same relation id is passed again so the source is
    // asked about it.
    const ColumnPlan plan = PlanColumns(TRDBFormat(200, 1, {d}), 200, source, ods, target);
    EXPECT_EQ(plan.columns.size(), 1u);
    // An empty plan yields a default column, so the case fails on its expectations instead of
    // reading past the end.
    return plan.columns.empty() ? PlannedColumn{} : plan.columns.front();
}

TEST(ColumnPlans, EveryFieldGetsADeclarationThatHoldsItsValues) {
    // By the case names, the first value is the engine (12 for Firebird 3, 13 for Firebird 4) and
    // the second is the destination dialect.
    constexpr DestinationTraits fb3{12, 3}, fb4{13, 3}, dialect1{12, 1};
    FieldFacts numeric42 = Named("Q");
    // With scale -2 this precision gives NUMERIC(4,2), where no known precision gives 18 digits.
    numeric42.precision = 4;
    FieldFacts tooFewDigits = Named("AGED");
    tooFewDigits.precision = 3;
    // A precision of 3 is below the descriptor's scale of 9, so the plan widens it to DECIMAL(9,9)
    // and notes the change.
    tooFewDigits.computed = true;
    FieldFacts text = Named("NOTE");
    text.domainCharset = 53;
    // Set 53 shows as WIN1252 in the expected text, and the segment length replaces the default
    // SEGMENT SIZE 80.
    text.segmentLength = 400;
    struct Case {
        const char* what;
        TFormatBlobAnc d;
        FieldFacts facts;
        DestinationTraits target;
        const char* type;
        ColumnCarry carry;
        bool converted;
    };
    const Case cases[] = {
        {"a small NUMERIC keeps its precision", D(kDtypeShort, 2, -2, 1), numeric42, fb3, "NUMERIC(4,2)", ColumnCarry::AsStored, false},
        {"no precision known: 18 digits", D(kDtypeLong, 4, -2, 1), Named("P"), fb3, "NUMERIC(18,2)", ColumnCarry::AsStored, false},
        {"dialect 1 keeps an INTEGER's digits", D(kDtypeLong, 4, -2, 1), Named("P"), dialect1, "NUMERIC(9,2)", ColumnCarry::AsStored, false},
        {"a computed column's precision below its scale", D(kDtypeLong, 4, -9, 2), tooFewDigits, fb3, "DECIMAL(9,9)",
         ColumnCarry::AsStored, true},
        {"a text blob with its character set and segment", D(kDtypeBlob, 8, 53, 1), text, fb3,
         "BLOB SUB_TYPE 1 SEGMENT SIZE 400 CHARACTER SET WIN1252", ColumnCarry::AsStored, false},
        {"a binary blob", D(kDtypeBlob, 8, 0, 0), Named("B"), fb3, "BLOB SUB_TYPE 0 SEGMENT SIZE 80", ColumnCarry::AsStored, false},
        {"INT128 where the destination has it", D(kDtypeInt128, 16, -6, 1), Named("N"), fb4, "NUMERIC(38,6)", ColumnCarry::AsStored, false},
        {"INT128 where it does not", D(kDtypeInt128, 16, -6, 1), Named("N"), fb3, "VARCHAR(41) CHARACTER SET ASCII", ColumnCarry::Text, true},
        {"DECFLOAT(34) in Firebird 3", D(kDtypeDec128, 16), Named("F"), fb3, "VARCHAR(42) CHARACTER SET ASCII", ColumnCarry::Text, true},
        {"DECFLOAT(16) in Firebird 4", D(kDtypeDec64, 8), Named("F"), fb4, "DECFLOAT(16)", ColumnCarry::AsStored, false},
        {"TIMESTAMP WITH TIME ZONE in Firebird 3", D(kDtypeTimestampTz, 12), Named("Z"), fb3, "VARCHAR(64) CHARACTER SET ASCII",
         ColumnCarry::Text, true},
        {"TIME WITH TIME ZONE in Firebird 4", D(kDtypeTimeTz, 8), Named("Z"), fb4, "TIME WITH TIME ZONE", ColumnCarry::AsStored, false},
        {"BIGINT in dialect 1", D(kDtypeInt64, 8), Named("BIG"), dialect1, "VARCHAR(21) CHARACTER SET ASCII", ColumnCarry::Text, true},
        {"TIME in dialect 1", D(kDtypeSqlTime, 4), Named("T"), dialect1, "VARCHAR(13) CHARACTER SET ASCII", ColumnCarry::Text, true},
        {"a dialect 1 NUMERIC stored as a double, into dialect 3", D(kDtypeDouble, 8, -2), numeric42, fb3, "DOUBLE PRECISION",
         ColumnCarry::AsStored, true},
        {"the same into dialect 1", D(kDtypeDouble, 8, -2), numeric42, dialect1, "NUMERIC(4,2)", ColumnCarry::AsStored, false},
        {"a type code no engine has", D(37, 6), Named("U"), fb3, "BLOB SUB_TYPE 0 SEGMENT SIZE 80", ColumnCarry::StoredBytes, true},
        {"a scale no exact numeric holds", D(kDtypeShort, 2, -6, 1), Named("S"), fb3, "VARCHAR(64) CHARACTER SET ASCII",
         ColumnCarry::Text, true},
    };
    // Each case is checked on type text, how values are carried, and whether a conversion note was
    // written; a non-empty note means converted.
    for (const Case& c : cases) {
        const PlannedColumn column = One(c.d, c.facts, c.target);
        EXPECT_EQ(column.type, c.type) << c.what;
        EXPECT_EQ(column.carry, c.carry) << c.what;
        EXPECT_EQ(!column.converted.empty(), c.converted) << c.what << ": " << column.converted;
    }
    // Before Firebird 2.0 a text blob's descriptor keeps no character set: the domain's is taken.
    EXPECT_EQ(One(D(kDtypeBlob, 8, 0, 1), text, fb3, ODS_10_1).type, "BLOB SUB_TYPE 1 SEGMENT SIZE 400 CHARACTER SET WIN1252");
}

TEST(ColumnPlans, ArraysKeepTheirBoundsWhereTheSystemRelationsDo) {
    FieldFacts tags = Named("TAGS");
    tags.fieldType = 37;  // VARCHAR(8)
    tags.fieldLength = 8;
    tags.domainCharset = 53;
    tags.dimensions = 2;
    // Two bounds for two dimensions appear in the declaration as [1:3,0:1].
    tags.bounds = {{1, 3}, {0, 1}};
    const PlannedColumn declared = One(D(kDtypeArray, 8), tags);
    EXPECT_EQ(declared.type, "VARCHAR(8) [1:3,0:1] CHARACTER SET WIN1252");
    EXPECT_EQ(declared.carry, ColumnCarry::ArrayElements);
    EXPECT_TRUE(declared.converted.empty());

    FieldFacts lost = tags;
    // Dimensions still say 2 but only one bound is left, so the declaration cannot be rebuilt. The
    // array goes into a binary blob as raw bytes, with a note.
    lost.bounds.pop_back();  // RDB$FIELD_DIMENSIONS lost one of the two
    const PlannedColumn bytes = One(D(kDtypeArray, 8), lost);
    EXPECT_EQ(bytes.carry, ColumnCarry::ArrayBytes);
    EXPECT_EQ(bytes.type, "BLOB SUB_TYPE 0 SEGMENT SIZE 80");
    EXPECT_FALSE(bytes.converted.empty());

    FieldFacts decimal = Named("D");
    decimal.fieldType = 25;  // DECFLOAT(34): no Firebird 3 array can hold it
    decimal.fieldLength = 16;
    decimal.bounds = {{1, 2}};
    EXPECT_EQ(One(D(kDtypeArray, 8), decimal).carry, ColumnCarry::ArrayBytes);
    // The same array is carried element by element when the destination is engine 13, which the
    // cases show has DECFLOAT.
    EXPECT_EQ(One(D(kDtypeArray, 8), decimal, {13, 3}).carry, ColumnCarry::ArrayElements);
}

TEST(ColumnPlans, ColumnsFollowTheSourcePositionsAndNeverShareAName) {
    // Field ids run 0..4; the source placed them otherwise. Field 3 has no name; field 2 is removed.
    FakeColumns source({{0, Named("C", 2)}, {1, Named("A", 0)}, {4, Named("B", 1)}});
    // Slot 2 holds a deleted descriptor, so it is listed in removed and gets no column.
    const TRDBFormat format(300, 2, {D(kDtypeLong, 4), D(kDtypeLong, 4), D(kDtypeDeleted, 0), D(kDtypeLong, 4), D(kDtypeLong, 4)});
    const ColumnPlan plan = PlanColumns(format, 300, source, ODS_FB_12_0, {});
    std::vector<std::string> names;
    for (const auto& c : plan.columns) names.push_back(c.name + "@" + std::to_string(c.fieldId));
    // Positions 0, 1 and 2 put A (field 1), B (field 4) and C (field 0) first. Field 3 has no name
    // and comes last as UNKFLD_1.
    EXPECT_EQ(names, (std::vector<std::string>{"A@1", "B@4", "C@0", "UNKFLD_1@3"}));
    EXPECT_EQ(plan.removed, (std::vector<std::size_t>{2}));
    ASSERT_NE(plan.BySlot(4), nullptr);
    EXPECT_EQ(plan.BySlot(4)->name, "B");
    // BySlot finds a column by its descriptor slot; the removed slot has none.
    EXPECT_EQ(plan.BySlot(2), nullptr);

    // Without every position known the format's order stays; a name held twice takes its field id.
    FakeColumns twice({{0, Named("X")}, {1, Named("X", 0)}});
    // Field 0 has no position, so the format order stays and both fields are named X. The second
    // X, field id 1, becomes X_1.
    const ColumnPlan kept = PlanColumns(TRDBFormat(301, 1, {D(kDtypeLong, 4), D(kDtypeLong, 4)}), 301, twice, ODS_FB_12_0, {});
    ASSERT_EQ(kept.columns.size(), 2u);
    EXPECT_EQ(kept.columns[0].name, "X");
    EXPECT_EQ(kept.columns[1].name, "X_1");
}

TEST(ColumnPlans, TheCreateTableTextIsThePlans) {
    // From Firebird 2.0 on a text blob's descriptor keeps its character set in the scale.
    FakeColumns source({{0, Named("ID", 0)}, {1, Named("BODY", 1)}, {2, Named("R", 2)}});
    // Scale 4 on the text blob is the character set id, which comes out as UTF8. INT128 has no
    // type in a destination of engine 12, so it becomes text.
    const TRDBFormat format(310, 1, {D(kDtypeLong, 4), D(kDtypeBlob, 8, 4, 1), D(kDtypeInt128, 16)});
    // The options here are the source ODS, a switch for logging deleted fields, a log (none) and
    // the destination traits.
    const std::string sql = GetSQL(format, "T", SqlNames({true}), 310, source, {ODS_FB_13_0, false, nullptr, {12, 3}});
    EXPECT_NE(sql.find("create table \"T\" (\r\n\"ID\" INTEGER,\r\n\"BODY\" BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8,\r\n"
                       "\"R\" VARCHAR(41) CHARACTER SET ASCII /* converted: INT128 in the source; the destination has no such "
                       "type: each value as the engine's literal text */\r\n);"),
              std::string::npos)
        << sql;
}

TEST(SourceDialect, WhatTheFieldsOfUserRelationsShow) {
    // Every format built here has format number 1; only the relation id and descriptors vary.
    const auto format = [](int relation, std::vector<TFormatBlobAnc> d) { return TRDBFormat(relation, 1, std::move(d)); };
    struct Case {
        const char* what;
        std::vector<TRDBFormat> formats;
        std::vector<RelationFieldRow> fields;
        int dialect;
        const char* evidence;
    };
    const auto field = [](int relation, const char* name, int type, int scale = 0) {
        RelationFieldRow r;
        r.relationId = relation;
        r.relationName = "T";
        r.fieldName = name;
        r.fieldType = type;
        r.fieldScale = scale;
        return r;
    };
    // Type 16 in the fields table counts as a 64-bit exact numeric, and type 27 with a negative
    // scale as a scaled double.
    const RelationFieldRow bigint = field(130, "N", 16);
    const RelationFieldRow scaledDouble = field(130, "P", 27, -2);
    // Relation 20, like relation 5 in the formats, is below the 128 passed to InferDialect, so the
    // system-relations case expects neither to decide the dialect.
    const RelationFieldRow systemTime = field(20, "RDB$TIME", 13);
    const Case cases[] = {
        {"a BIGINT in a format", {format(128, {D(kDtypeInt64, 8)})}, {}, 3, "64-bit exact numeric"},
        {"a TIME in a format", {format(128, {D(kDtypeLong, 4), D(kDtypeSqlTime, 4)})}, {}, 3, "a TIME"},
        {"a DATE without time in the fields alone", {}, {field(140, "D", 12)}, 3, "a DATE without a time"},
        {"a scaled double alone", {format(128, {D(kDtypeDouble, 8, -2)})}, {}, 1, "DOUBLE PRECISION with a scale"},
        {"a scaled double beside a BIGINT", {format(128, {D(kDtypeDouble, 8, -2)})}, {bigint}, 3, "64-bit"},
        {"the fields' scaled double", {}, {scaledDouble}, 1, "\"P\" of \"T\""},
        {"system relations do not count", {format(5, {D(kDtypeInt64, 8)})}, {systemTime}, 3, "no field tells"},
        {"nothing at all", {}, {}, 3, "no field tells"},
    };
    for (const Case& c : cases) {
        // A fresh table per case, so no case sees another's rows.
        const RelationFieldTable table = [&] {
            RelationFieldTable t = MakeRelationFieldTable();
            for (const auto& r : c.fields) t.Add(r);
            return t;
        }();
        const DialectGuess guess = InferDialect(c.formats, table, 128);
        EXPECT_EQ(guess.dialect, c.dialect) << c.what;
        // The evidence is free text, so only a telling part of it is looked for.
        EXPECT_NE(guess.evidence.find(c.evidence), std::string::npos) << c.what << ": " << guess.evidence;
    }
}

}  // namespace
}  // namespace korvandel
