#pragma once
// The relation list the window shows: every relation the database names or its data pages reveal, with
// the names and field counts detected from the database itself, and how each row is to be drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "common/keyed_table.h"
#include "metadata/column_plan.h"
#include "storage/census.h"

namespace korvandel {

class SqlNames;
class TVizudizDBStructure;

struct RelationListRow {
    int relationId = 0;
    std::string name;
    int fieldsCount = 0;
    std::int64_t pageCount = 0;
    int ddl = -1;                 // index of the relation's DDL text, -1 when none
    int relType = 0;              // -1 for relations known only from data pages
    std::string formats;
    int detectedFCount = 0;
    std::string detectedName;
    bool excludeFromExport = false;
};
using RelationList = KeyedTable<RelationListRow>;
// With the orders "idxRelationID" (active), "idxName", "idxFieldsCount", "idxPageCount" (descending),
// "idxDDL", "idxRelType", "idxFormats" (descending), "idxDetectedFCount", "idxDetectedName".
RelationList MakeRelationList();

// "Persistent", "View", ... for a relation type code; "Unknown" for any other.
const char* RelationTypeText(int relType);

// How a row of the relation list is drawn.
enum class RowText { Normal, Grey, Maroon };
struct RowLook {
    bool redBackground = false;  // the formats disagree, or the field counts do
    RowText text = RowText::Normal;
    bool bold = false;
    bool struckOut = false;
};
RowLook LookOf(const RelationListRow& row);

struct RelationListSummary {
    std::size_t relations = 0;
    std::int64_t dataPages = 0;
    DatabaseSummaryText panel;
};

// Fills list from the model: RDB$RELATIONS (or every relation with showAll), the relations of the page
// census, their page counts, and the field counts and format counts of RDB$FORMATS.
RelationListSummary FillRelationList(TVizudizDBStructure& model, RelationList& list, bool showAll);

// One DDL text per row of the list into texts (sized to the rows + 1), each row's ddl set to its
// place; a relation whose text can not be made gets the error as its text. With "Do Not Create DDL and
// indices list" on, texts is emptied and every row has none.
void FillRelationDdl(TVizudizDBStructure& model, RelationList& list, const SqlNames& names, std::vector<std::string>& texts,
                     const DestinationTraits& destination = {});
// The row's DDL text, or "/* Not available! */" when its index is negative or beyond the texts.
std::string DdlTextOf(const RelationListRow& row, const std::vector<std::string>& texts);

}  // namespace korvandel
