#pragma once
// Every chosen relation's rows written to CSV files in a folder, one file per relation (and, when asked,
// one for its old versions and one for its deleted records), relation by relation and page by page so
// that memory does not grow with the rows. A row that is not whole (its record could not be assembled,
// or a value could not be read) goes to a file of its own, behind its page, slot and why, so that no
// NULL in the main files stands for a lost value.
#include <cstdint>
#include <string>
#include <vector>

#include "extract/loss_report.h"
#include "metadata/database_session.h"

namespace korvandel {

struct DumpRequest {
    std::string folder;
    std::vector<int> relations;  // none: every table of the relation list, also those without data pages
    int filter = 4;              // the record selection bits
};

struct RelationDumpResult {
    std::string file;             // the whole current rows
    std::string oldVersionsFile;  // when old versions were asked for
    std::string deletedFile;      // when deleted records were asked for
    std::string damagedFile;      // rows that are not whole, when there were any
    std::int64_t failedFields = 0;  // values of damaged rows written as NULL
    RelationLoss loss;            // what was written and what was lost
};

struct DumpResult {
    std::vector<RelationDumpResult> relations;
    std::int64_t rows = 0;        // whole rows of every kind
    std::int64_t damagedRows = 0;
    std::int64_t failedFields = 0;
    std::int64_t skippedRecords = 0;
    double seconds = 0;
    bool terminated = false;

    LossReport Report() const;
};

// The columns of a relation's files: its stored fields by field id and name, in the order and with the
// names of the relation's column plan (position order where RDB$FIELD_POSITION is known).
struct DumpColumn {
    int fieldId = 0;
    std::string name;
};
std::vector<DumpColumn> DumpColumns(DatabaseSession& db, int relationId);

// Creates the folder when needed; throws KorvandelError when it can not. Each relation's files are
// complete or absent; the user's terminate request ends the dump after the current page.
DumpResult DumpRelations(DatabaseSession& db, const DumpRequest& request);

}  // namespace korvandel
