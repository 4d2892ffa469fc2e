#pragma once
// Every chosen relation's rows written to CSV files in a folder, one file per relation (and, when asked,
// one for its old versions and one for its deleted records), relation by relation and page by page so
// that memory does not grow with the rows.
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/database_session.h"

namespace korvandel {

struct DumpRequest {
    std::string folder;
    std::vector<int> relations;  // none: every table of the relation list, also those without data pages
    int filter = 4;              // the record selection bits
};

struct RelationDumpResult {
    int relationId = 0;
    std::string name;
    std::string file;            // the current rows
    std::string oldVersionsFile;  // when old versions were asked for
    std::string deletedFile;      // when deleted records were asked for
    std::int64_t rows = 0;
    std::int64_t oldRows = 0;
    std::int64_t deletedRows = 0;
    std::int64_t failedFields = 0;
    std::int64_t skippedRecords = 0;  // records whose format is lost or that did not decode
    std::string error;           // why the relation was not dumped
};

struct DumpResult {
    std::vector<RelationDumpResult> relations;
    std::int64_t rows = 0;        // of every kind
    std::int64_t failedFields = 0;
    std::int64_t skippedRecords = 0;
    double seconds = 0;
    bool terminated = false;
};

// The columns of a relation's files: its stored fields in position order, by field id and name.
struct DumpColumn {
    int fieldId = 0;
    std::string name;
};
std::vector<DumpColumn> DumpColumns(TVizudizDBStructure& model, int relationId);

// Creates the folder when needed; throws KorvandelError when it can not. Each relation's files are
// complete or absent; the user's terminate request ends the dump after the current page.
DumpResult DumpRelations(DatabaseSession& db, const DumpRequest& request);

}  // namespace korvandel
