/*
 * Describes where each column of the engine's system relations lies in a stored record, for every
 * ODS the reader knows, and picks the description that fits a file. Lay turns a column list into a
 * SystemLayout by placing the columns one after another, each aligned by its type under the
 * version's LayoutRule. BuildLayouts makes every layout once, and AllLayouts keeps them in a
 * static vector for the life of the program. SelectLayout turns a relation id into a column of the
 * selection table and an ODS into a row, joins the relation's class prefix to that cell and looks
 * the layout up by class name.
 */
#include "system_layouts.h"

#include <array>
#include <map>

#include "storage/ods.h"

namespace korvandel {

namespace {

// A LayoutRule gives the width of a metadata name and the alignments Lay takes for blob ids and
// doubles. Names take 31 bytes under kFb10 and kFb11, 252 under kFb13 and 67 under kIb.
constexpr LayoutRule kFb10{31, 4, 8};   // ODS 8.x and 10.x
constexpr LayoutRule kFb11{31, 8, 8};   // Firebird ODS 11 and 12
constexpr LayoutRule kFb13{252, 8, 8};  // Firebird ODS 13
// Under kIb both blob ids and doubles sit on 4-byte boundaries.
constexpr LayoutRule kIb{67, 4, 4};     // InterBase from ODS 11 on

// A column before its offset is known; width 0 on a CHAR means "a metadata name".
struct Draft {
    // Empty in the unnamed drafts of BuildLayouts; those columns take room in the record, but no
    // lookup by a real column name finds them.
    const char* name;
    ColumnType type;
    // Bytes of data only; the two extra bytes of a VARCHAR are not in it, Lay adds them.
    int width;
};
// One maker per column kind. Each fixes the width of its kind, except C and V, which take it from
// the caller, and N, which leaves 0 for Lay to replace with the rule's name width.
Draft N(const char* n) { return {n, ColumnType::Char, 0}; }
Draft C(const char* n, int w) { return {n, ColumnType::Char, w}; }
Draft V(const char* n, int w) { return {n, ColumnType::Varchar, w}; }
Draft S(const char* n) { return {n, ColumnType::Smallint, 2}; }
Draft I(const char* n) { return {n, ColumnType::Integer, 4}; }
Draft B(const char* n) { return {n, ColumnType::BlobId, 8}; }
Draft D(const char* n) { return {n, ColumnType::Double, 8}; }
// A single byte, placed with no alignment.
Draft X(const char* n) { return {n, ColumnType::Byte, 1}; }

using ColumnList = std::vector<Draft>;

// Appends b to a copy of a. Order matters, since Lay places columns in list order.
ColumnList operator+(ColumnList a, const ColumnList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rounds offset up to a multiple of alignment: Align(13, 4) is 16 and Align(16, 4) stays 16.
// alignment must be positive.
int Align(int offset, int alignment) { return (offset + alignment - 1) / alignment * alignment; }

// Places the drafts in order from offset 4, each at the next boundary of its type, and sets length
// to the end of the last one. Example, TIndexSegmentsRecordFBODS13: the two names at 4 and 256,
// RDB$FIELD_POSITION at 508, RDB$STATISTICS moved from 510 to 512, length 520.
SystemLayout Lay(const char* className, int relationId, LayoutRule rule, const ColumnList& drafts, bool derived = false) {
    SystemLayout layout{className, relationId, rule, {}, 0, derived};
    int offset = 4;  // after the null flags
    for (const Draft& s : drafts) {
        Column c{s.name, s.type, s.width, 0};
        // Characters and single bytes need no alignment.
        int alignment = 1;
        switch (s.type) {
            case ColumnType::Smallint: alignment = 2; break;
            case ColumnType::Integer: alignment = 4; break;
            case ColumnType::Varchar: alignment = 2; break;
            case ColumnType::BlobId: alignment = rule.blobAlign; break;
            case ColumnType::Double: alignment = rule.doubleAlign; break;
            case ColumnType::Char:
                // Only the 0 of N becomes the name width; a C width such as 11 stays the same
                // under every rule.
                if (c.width == 0) c.width = rule.nameWidth;
                break;
            case ColumnType::Byte: break;
        }
        c.offset = Align(offset, alignment);
        // A VARCHAR takes two bytes more than its width: RDB$EXTERNAL_FILE of width 253 spans 255
        // bytes.
        offset = c.offset + c.width + (s.type == ColumnType::Varchar ? 2 : 0);
        layout.columns.push_back(c);
    }
    // No padding follows the last column.
    layout.length = offset;
    return layout;
}

// Column lists, in each relation's column order.
ColumnList RelationsColumns(int externalFileWidth) {
    // externalFileWidth is 253 up to ODS 11.1 and in the IB layouts, and 255 from ODS 11.2 on. The
    // edit string widths of the next two lists follow the same step, 125 or 127.
    return {B("RDB$VIEW_BLR"),       B("RDB$VIEW_SOURCE"),  B("RDB$DESCRIPTION"), S("RDB$RELATION_ID"),
            S("RDB$SYSTEM_FLAG"),    S("RDB$DBKEY_LENGTH"), S("RDB$FORMAT"),      S("RDB$FIELD_ID"),
            N("RDB$RELATION_NAME"),  N("RDB$SECURITY_CLASS"), V("RDB$EXTERNAL_FILE", externalFileWidth),
            B("RDB$RUNTIME"),        B("RDB$EXTERNAL_DESCRIPTION"), N("RDB$OWNER_NAME"), N("RDB$DEFAULT_CLASS"),
            S("RDB$FLAGS")};
}

ColumnList RelationFieldsColumns(int editStringWidth) {
    return {N("RDB$FIELD_NAME"),   N("RDB$RELATION_NAME"), N("RDB$FIELD_SOURCE"), N("RDB$QUERY_NAME"),
            N("RDB$BASE_FIELD"),   V("RDB$EDIT_STRING", editStringWidth), S("RDB$FIELD_POSITION"),
            B("RDB$QUERY_HEADER"), S("RDB$UPDATE_FLAG"),   S("RDB$FIELD_ID"),     S("RDB$VIEW_CONTEXT"),
            B("RDB$DESCRIPTION"),  B("RDB$DEFAULT_VALUE"), S("RDB$SYSTEM_FLAG"),  N("RDB$SECURITY_CLASS"),
            N("RDB$COMPLEX_NAME"), S("RDB$NULL_FLAG"),     B("RDB$DEFAULT_SOURCE"), S("RDB$COLLATION_ID")};
}

// precision is false only for TFieldsRecordIBODS08, whose record ends at RDB$CHARACTER_SET_ID.
ColumnList FieldsColumns(int editStringWidth, bool precision) {
    ColumnList s = {N("RDB$FIELD_NAME"),     N("RDB$QUERY_NAME"),      B("RDB$VALIDATION_BLR"), B("RDB$VALIDATION_SOURCE"),
               B("RDB$COMPUTED_BLR"),   B("RDB$COMPUTED_SOURCE"), B("RDB$DEFAULT_VALUE"),  B("RDB$DEFAULT_SOURCE"),
               S("RDB$FIELD_LENGTH"),   S("RDB$FIELD_SCALE"),     S("RDB$FIELD_TYPE"),     S("RDB$FIELD_SUB_TYPE"),
               B("RDB$MISSING_VALUE"),  B("RDB$MISSING_SOURCE"),  B("RDB$DESCRIPTION"),    S("RDB$SYSTEM_FLAG"),
               B("RDB$QUERY_HEADER"),   S("RDB$SEGMENT_LENGTH"),  V("RDB$EDIT_STRING", editStringWidth),
               S("RDB$EXTERNAL_LENGTH"), S("RDB$EXTERNAL_SCALE"), S("RDB$EXTERNAL_TYPE"),  S("RDB$DIMENSIONS"),
               S("RDB$NULL_FLAG"),      S("RDB$CHARACTER_LENGTH"), S("RDB$COLLATION_ID"),  S("RDB$CHARACTER_SET_ID")};
    if (precision) s.push_back(S("RDB$FIELD_PRECISION"));
    return s;
}

// Shared by the four RDB$INDICES layouts; only the rule changes between them, and
// TIndicesRecordIBODS15 adds one unnamed smallint.
const ColumnList kIndices = {N("RDB$INDEX_NAME"),    N("RDB$RELATION_NAME"),  S("RDB$INDEX_ID"),    S("RDB$UNIQUE_FLAG"),
                        B("RDB$DESCRIPTION"),   S("RDB$SEGMENT_COUNT"),  S("RDB$INDEX_INACTIVE"), S("RDB$INDEX_TYPE"),
                        N("RDB$FOREIGN_KEY"),   S("RDB$SYSTEM_FLAG"),    B("RDB$EXPRESSION_BLR"),
                        B("RDB$EXPRESSION_SOURCE"), D("RDB$STATISTICS")};
const ColumnList kIndexSegments = {N("RDB$INDEX_NAME"), N("RDB$FIELD_NAME"), S("RDB$FIELD_POSITION")};
const ColumnList kGenerators = {N("RDB$GENERATOR_NAME"), S("RDB$GENERATOR_ID"), S("RDB$SYSTEM_FLAG")};
const ColumnList kDatabase = {B("RDB$DESCRIPTION"), S("RDB$RELATION_ID"), N("RDB$SECURITY_CLASS"), N("RDB$CHARACTER_SET_NAME")};
// The CHAR columns with a fixed width keep it under every rule; only the N names grow with the
// rule.
const ColumnList kRelationConstraints = {N("RDB$CONSTRAINT_NAME"), C("RDB$CONSTRAINT_TYPE", 11), N("RDB$RELATION_NAME"),
                                    C("RDB$DEFERRABLE", 3), C("RDB$INITIALLY_DEFERRED", 3), N("RDB$INDEX_NAME")};
const ColumnList kFieldDimensions = {N("RDB$FIELD_NAME"), S("RDB$DIMENSION"), I("RDB$LOWER_BOUND"), I("RDB$UPPER_BOUND")};
const ColumnList kRefConstraints = {N("RDB$CONSTRAINT_NAME"), N("RDB$CONST_NAME_UQ"), C("RDB$MATCH_OPTION", 7),
                               C("RDB$UPDATE_RULE", 11), C("RDB$DELETE_RULE", 11)};

// Each class name occurs once in this list, so LayoutByClass finds every layout by its own name.
// One layout each for RDB$PAGES and RDB$FORMATS serves every version. TPagesRecord holds no name,
// blob or double, so its rule changes nothing; TFormatsRecord takes kFb10's blob alignment in
// every file.
std::vector<SystemLayout> BuildLayouts() {
    // Tails added to the base lists for later versions; columns named "" only hold their place.
    const ColumnList relationType = {S("RDB$RELATION_TYPE")};
    // A 31-byte CHAR, so its width does not follow the 67-byte names of kIb.
    const ColumnList ibFurtherName = {C("", 31)};
    const ColumnList blocking = {S("RDB$DATA_BLOCKING_FACTOR"), S("RDB$BLOB_BLOCKING_FACTOR")};
    const ColumnList ib2009Fields = {S(""), B(""), B("")};
    const ColumnList identity = {N("RDB$GENERATOR_NAME"), S("RDB$IDENTITY_TYPE")};
    const ColumnList owner = {N("RDB$SECURITY_CLASS"), N("RDB$OWNER_NAME")};
    const ColumnList ib15Database = {I(""), I(""), I(""), S(""), I(""), I(""), I(""), I(""), X(""), V("", 16)};
    return {
        // RDB$RELATIONS
        Lay("TRelationsRecordFBODS10_0", kRdbRelations, kFb10, RelationsColumns(253)),
        Lay("TRelationsRecordFBODS10_1", kRdbRelations, kFb10, RelationsColumns(253)),
        Lay("TRelationsRecordFBODS11_0", kRdbRelations, kFb11, RelationsColumns(253)),
        Lay("TRelationsRecordFBODS11_1", kRdbRelations, kFb11, RelationsColumns(253) + relationType),
        Lay("TRelationsRecordFBODS11_2", kRdbRelations, kFb11, RelationsColumns(255) + relationType),
        Lay("TRelationsRecordFBODS12_0", kRdbRelations, kFb11, RelationsColumns(255) + relationType),
        Lay("TRelationsRecordFBODS13_0", kRdbRelations, kFb13, RelationsColumns(255) + relationType),
        Lay("TRelationsRecordIB75", kRdbRelations, kIb, RelationsColumns(253) + ibFurtherName, true),
        Lay("TRelationsRecordIBXE", kRdbRelations, kIb, RelationsColumns(253) + ibFurtherName + blocking, true),
        // RDB$RELATION_FIELDS
        Lay("TRelationFieldsRecordFBODS10_0", kRdbRelationFields, kFb10, RelationFieldsColumns(125)),
        Lay("TRelationFieldsRecordFBODS10_1", kRdbRelationFields, kFb10, RelationFieldsColumns(125)),
        Lay("TRelationFieldsRecordFBODS11_0", kRdbRelationFields, kFb11, RelationFieldsColumns(125)),
        Lay("TRelationFieldsRecordFBODS11_1", kRdbRelationFields, kFb11, RelationFieldsColumns(125)),
        Lay("TRelationFieldsRecordFBODS11_2", kRdbRelationFields, kFb11, RelationFieldsColumns(127)),
        Lay("TRelationFieldsRecordFBODS12_0", kRdbRelationFields, kFb11, RelationFieldsColumns(127) + identity),
        Lay("TRelationFieldsRecordFBODS13_0", kRdbRelationFields, kFb13, RelationFieldsColumns(127) + identity),
        Lay("TRelationFieldsRecordIB75", kRdbRelationFields, kIb, RelationFieldsColumns(125)),
        Lay("TRelationFieldsRecordIB2009", kRdbRelationFields, kIb, RelationFieldsColumns(125) + ib2009Fields),
        Lay("TRelationFieldsRecordIBXE7", kRdbRelationFields, kIb, RelationFieldsColumns(125) + ib2009Fields + ColumnList{S("")}),
        // RDB$FIELDS
        Lay("TFieldsRecordFBODS10_0", kRdbFields, kFb10, FieldsColumns(125, true)),
        Lay("TFieldsRecordFBODS10_1", kRdbFields, kFb10, FieldsColumns(125, true)),
        Lay("TFieldsRecordFBODS11_0", kRdbFields, kFb11, FieldsColumns(125, true)),
        Lay("TFieldsRecordFBODS11_1", kRdbFields, kFb11, FieldsColumns(125, true)),
        Lay("TFieldsRecordFBODS11_2", kRdbFields, kFb11, FieldsColumns(127, true)),
        Lay("TFieldsRecordFBODS12_0", kRdbFields, kFb11, FieldsColumns(127, true) + owner),
        Lay("TFieldsRecordFBODS13_x", kRdbFields, kFb13, FieldsColumns(127, true) + owner),
        Lay("TFieldsRecordIBODS08", kRdbFields, kFb10, FieldsColumns(125, false)),
        Lay("TFieldsRecordIBODS15", kRdbFields, kIb, FieldsColumns(125, true)),
        // RDB$INDICES (Firebird ODS 13 names are 252 bytes here too)
        Lay("TIndicesRecordFBODS10", kRdbIndices, kFb10, kIndices),
        Lay("TIndicesRecordIBODS8", kRdbIndices, kFb10, kIndices),
        Lay("TIndicesRecordFBODS13", kRdbIndices, kFb13, kIndices),
        Lay("TIndicesRecordIBODS15", kRdbIndices, kIb, kIndices + ColumnList{S("")}),
        // RDB$INDEX_SEGMENTS
        Lay("TIndexSegmentsRecordFBODS10IBODS80", kRdbIndexSegments, kFb10, kIndexSegments),
        Lay("TIndexSegmentsRecordFBODS11", kRdbIndexSegments, kFb11, kIndexSegments + ColumnList{D("RDB$STATISTICS")}),
        Lay("TIndexSegmentsRecordFBODS13", kRdbIndexSegments, kFb13, kIndexSegments + ColumnList{D("RDB$STATISTICS")}),
        Lay("TIndexSegmentsRecordIBODS11", kRdbIndexSegments, kIb, kIndexSegments),
        Lay("TIndexSegmentsRecordIBODS16", kRdbIndexSegments, kIb, kIndexSegments + ColumnList{D("RDB$STATISTICS")}),
        // RDB$GENERATORS
        Lay("TGeneratorsRecordFBODS10", kRdbGenerators, kFb10, kGenerators),
        Lay("TGeneratorsRecordIBODS8", kRdbGenerators, kFb10, kGenerators),
        Lay("TGeneratorsRecordFBODS11", kRdbGenerators, kFb11, kGenerators + ColumnList{B("RDB$DESCRIPTION")}),
        Lay("TGeneratorsRecordFBODS13", kRdbGenerators, kFb13, kGenerators + ColumnList{B("RDB$DESCRIPTION")}),
        Lay("TGeneratorsRecordIBODSXE", kRdbGenerators, kIb, kGenerators),
        // RDB$DATABASE
        Lay("TDatabaseRecordFBODS10", kRdbDatabase, kFb10, kDatabase),
        Lay("TDatabaseRecordFBODS11", kRdbDatabase, kFb11, kDatabase),
        Lay("TDatabaseRecordFBODS12", kRdbDatabase, kFb11, kDatabase + ColumnList{I("RDB$LINGER")}),
        Lay("TDatabaseRecordFBODS13", kRdbDatabase, kFb13, kDatabase + ColumnList{I("RDB$LINGER")}),
        // Real InterBase 7.5 and 2009 files follow the rule here too (relation id at 12, names at 14 and 81).
        Lay("TDatabaseRecordIBODS11", kRdbDatabase, kIb, kDatabase),
        Lay("TDatabaseRecordIBODS15", kRdbDatabase, kIb, kDatabase + ib15Database),
        // The constraints, RDB$PAGES and RDB$FORMATS
        Lay("TRelationConstraintsRecordFB", kRdbRelationConstraints, kFb10, kRelationConstraints),
        Lay("TRelationConstraintsRecordFB13", kRdbRelationConstraints, kFb13, kRelationConstraints),
        Lay("TRelationConstraintsRecordIBXE", kRdbRelationConstraints, kIb, kRelationConstraints),
        Lay("TRefConstraintsRecordFB", kRdbRefConstraints, kFb10, kRefConstraints),
        Lay("TRefConstraintsRecordFB13", kRdbRefConstraints, kFb13, kRefConstraints),
        Lay("TRefConstraintsRecordIBXE", kRdbRefConstraints, kIb, kRefConstraints),
        Lay("TFieldDimensionsRecordFB", kRdbFieldDimensions, kFb10, kFieldDimensions),
        Lay("TFieldDimensionsRecordFB13", kRdbFieldDimensions, kFb13, kFieldDimensions),
        Lay("TFieldDimensionsRecordIB", kRdbFieldDimensions, kIb, kFieldDimensions),
        Lay("TPagesRecord", kRdbPages, kFb10,
            {I("RDB$PAGE_NUMBER"), S("RDB$RELATION_ID"), I("RDB$PAGE_SEQUENCE"), S("RDB$PAGE_TYPE")}),
        Lay("TFormatsRecord", kRdbFormats, kFb10, {S("RDB$RELATION_ID"), S("RDB$FORMAT"), B("RDB$DESCRIPTOR")}),
    };
}

// One row per ODS of the table of versions, then the row for any other version. Columns: RDB$RELATIONS,
// RDB$RELATION_FIELDS, RDB$FIELDS, RDB$GENERATORS, RDB$INDICES, RDB$INDEX_SEGMENTS,
// RDB$RELATION_CONSTRAINTS, RDB$REF_CONSTRAINTS, RDB$DATABASE.
struct SelectionRow {
    OdsVersion ods;  // 0 for the last row
    // Class name suffixes, in the column order listed above. SelectLayout puts the relation's
    // prefix before the cell, and every cell names a layout that BuildLayouts makes.
    std::array<const char*, 9> classes;
};

// A static local built on the first call. SelectLayout takes the first row whose ods matches, so a
// version listed twice would only ever use its first row.
const std::vector<SelectionRow>& SelectionTable() {
    static const std::vector<SelectionRow> kRows = {
        {ODS_10_0, {"FBODS10_0", "FBODS10_0", "FBODS10_0", "FBODS10", "FBODS10", "FBODS10IBODS80", "FB", "FB", "FBODS10"}},
        {ODS_10_1, {"FBODS10_1", "FBODS10_1", "FBODS10_1", "FBODS10", "FBODS10", "FBODS11", "FB", "FB", "FBODS10"}},
        {ODS_FB_11_0, {"FBODS11_0", "FBODS11_0", "FBODS11_0", "FBODS11", "FBODS10", "FBODS11", "FB", "FB", "FBODS11"}},
        {ODS_FB_11_1, {"FBODS11_1", "FBODS11_1", "FBODS11_1", "FBODS11", "FBODS10", "FBODS11", "FB", "FB", "FBODS11"}},
        {ODS_FB_11_2, {"FBODS11_2", "FBODS11_2", "FBODS11_2", "FBODS11", "FBODS10", "FBODS11", "FB", "FB", "FBODS11"}},
        {ODS_FB_12_0, {"FBODS12_0", "FBODS12_0", "FBODS12_0", "FBODS11", "FBODS10", "FBODS11", "FB", "FB", "FBODS12"}},
        {ODS_FB_13_0, {"FBODS13_0", "FBODS13_0", "FBODS13_x", "FBODS13", "FBODS13", "FBODS13", "FB13", "FB13", "FBODS13"}},
        {ODS_FB_13_1, {"FBODS13_0", "FBODS13_0", "FBODS13_x", "FBODS13", "FBODS13", "FBODS13", "FB13", "FB13", "FBODS13"}},
        {ODS_IB_8_0, {"FBODS10_0", "FBODS10_0", "IBODS08", "IBODS8", "IBODS8", "FBODS10IBODS80", "FB", "FB", "FBODS10"}},
        {ODS_IB_8_2, {"FBODS10_0", "FBODS10_0", "IBODS08", "IBODS8", "IBODS8", "FBODS10IBODS80", "FB", "FB", "FBODS10"}},
        {ODS_IB_11_0, {"IB75", "IB75", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS11"}},
        {ODS_IB_11_1, {"IB75", "IB75", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS11"}},
        {ODS_IB_11_2, {"IB75", "IB75", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS11"}},
        {ODS_IB_12_0, {"IB75", "IB2009", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS11"}},
        {ODS_IB_13_1, {"IB75", "IB2009", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS11"}},
        {ODS_IB_15_0, {"IBXE", "IB2009", "IBODS15", "IBODSXE", "IBODS15", "IBODS11", "IBXE", "IBXE", "IBODS15"}},
        {ODS_IB_16_0, {"IBXE", "IBXE7", "IBODS15", "IBODSXE", "IBODS15", "IBODS16", "IBXE", "IBXE", "IBODS15"}},
        {ODS_IB_17_0, {"IBXE", "IBXE7", "IBODS15", "IBODSXE", "IBODS15", "IBODS16", "IBXE", "IBXE", "IBODS15"}},
        {ODS_IB_18_0, {"IBXE", "IBXE7", "IBODS15", "IBODSXE", "IBODS15", "IBODS16", "IBXE", "IBXE", "IBODS15"}},
        {0, {"FBODS11_2", "FBODS11_2", "FBODS13_x", "FBODS11", "FBODS10", "FBODS11", "FB", "FB", "FBODS12"}},
    };
    return kRows;
}

// Prefix of the layout class names; "" for a relation ColumnOf does not know, which SelectLayout
// never reaches because it returns on -1 first.
const char* PrefixOf(int relationId) {
    switch (relationId) {
        case kRdbRelations: return "TRelationsRecord";
        case kRdbRelationFields: return "TRelationFieldsRecord";
        case kRdbFields: return "TFieldsRecord";
        case kRdbGenerators: return "TGeneratorsRecord";
        case kRdbIndices: return "TIndicesRecord";
        case kRdbIndexSegments: return "TIndexSegmentsRecord";
        case kRdbRelationConstraints: return "TRelationConstraintsRecord";
        case kRdbRefConstraints: return "TRefConstraintsRecord";
        case kRdbDatabase: return "TDatabaseRecord";
        default: return "";
    }
}

// Index into SelectionRow::classes; must follow the column order listed above SelectionRow.
int ColumnOf(int relationId) {
    switch (relationId) {
        case kRdbRelations: return 0;
        case kRdbRelationFields: return 1;
        case kRdbFields: return 2;
        case kRdbGenerators: return 3;
        case kRdbIndices: return 4;
        case kRdbIndexSegments: return 5;
        case kRdbRelationConstraints: return 6;
        case kRdbRefConstraints: return 7;
        case kRdbDatabase: return 8;
        default: return -1;
    }
}

}  // namespace

// Linear search for the first column with that exact name; nullptr when there is none. The pointer
// refers into columns and lives as long as the layout.
const Column* SystemLayout::Find(const std::string& name) const {
    for (const auto& c : columns) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

const std::vector<SystemLayout>& AllLayouts() {
    // Built on the first call and never changed afterwards, so pointers from LayoutByClass and
    // SelectLayout stay valid.
    static const std::vector<SystemLayout> kLayouts = BuildLayouts();
    return kLayouts;
}

// Linear search by exact class name; nullptr for a name no layout carries.
const SystemLayout* LayoutByClass(const std::string& className) {
    for (const auto& l : AllLayouts()) {
        if (l.className == className) return &l;
    }
    return nullptr;
}

// Example: RDB$INDICES under ODS_FB_12_0 is column 4 of its row, "FBODS10", giving
// TIndicesRecordFBODS10; RDB$RELATION_FIELDS under ODS_IB_16_0 gives TRelationFieldsRecordIBXE7.
const SystemLayout* SelectLayout(int relationId, OdsVersion ods) {
    if (relationId == kRdbPages) return LayoutByClass("TPagesRecord");
    if (relationId == kRdbFormats) return LayoutByClass("TFormatsRecord");
    if (relationId == kRdbFieldDimensions) {
        // The names decide the layout: as wide as those of RDB$RELATION_CONSTRAINTS in the same file.
        const SystemLayout* constraints = SelectLayout(kRdbRelationConstraints, ods);
        // When no constraints layout is found, the 31-byte names of kFb10 are assumed.
        const int width = constraints ? constraints->rule.nameWidth : kFb10.nameWidth;
        // Example: ODS_FB_13_0 selects TRelationConstraintsRecordFB13, whose names are 252 bytes,
        // so the dimensions take TFieldDimensionsRecordFB13. An ODS outside the table falls to
        // "FB" and 31 bytes.
        return LayoutByClass(width == kFb13.nameWidth ? "TFieldDimensionsRecordFB13"
                             : width == kIb.nameWidth ? "TFieldDimensionsRecordIB"
                                                      : "TFieldDimensionsRecordFB");
    }
    const int column = ColumnOf(relationId);
    // A relation outside the nine columns and the three cases above gives nullptr, not a default
    // layout.
    if (column < 0) return nullptr;
    const auto& rows = SelectionTable();
    // An ods found in no row keeps the last row.
    const SelectionRow* chosen = &rows.back();
    for (const auto& row : rows) {
        if (row.ods == ods) {
            chosen = &row;
            break;
        }
    }
    return LayoutByClass(std::string(PrefixOf(relationId)) + chosen->classes[static_cast<std::size_t>(column)]);
}

// Eleven ids; RDB$FIELD_DIMENSIONS is not among them, so callers walking this list skip it.
const std::vector<int>& SystemRelationIds() {
    static const std::vector<int> kIds = {kRdbPages,       kRdbDatabase, kRdbFields,     kRdbIndexSegments,
                                          kRdbIndices,     kRdbRelationFields, kRdbRelations, kRdbFormats,
                                          kRdbGenerators,  kRdbRelationConstraints, kRdbRefConstraints};
    return kIds;
}

// "" for any id it does not name.
const char* SystemRelationName(int relationId) {
    switch (relationId) {
        case kRdbPages: return "RDB$PAGES";
        case kRdbDatabase: return "RDB$DATABASE";
        case kRdbFields: return "RDB$FIELDS";
        case kRdbIndexSegments: return "RDB$INDEX_SEGMENTS";
        case kRdbIndices: return "RDB$INDICES";
        case kRdbRelationFields: return "RDB$RELATION_FIELDS";
        case kRdbRelations: return "RDB$RELATIONS";
        case kRdbFormats: return "RDB$FORMATS";
        case kRdbGenerators: return "RDB$GENERATORS";
        case kRdbRelationConstraints: return "RDB$RELATION_CONSTRAINTS";
        case kRdbRefConstraints: return "RDB$REF_CONSTRAINTS";
        case kRdbFieldDimensions: return "RDB$FIELD_DIMENSIONS";
        default: return "";
    }
}

std::optional<int> SystemRelationByName(const std::string& name) {
    for (int id : SystemRelationIds()) {
        if (name == SystemRelationName(id)) return id;
    }
    // Checked on its own because SystemRelationIds leaves RDB$FIELD_DIMENSIONS out; the match is
    // exact and case-sensitive.
    if (name == SystemRelationName(kRdbFieldDimensions)) return kRdbFieldDimensions;
    return std::nullopt;
}

}  // namespace korvandel
