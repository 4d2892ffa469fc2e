#pragma once
// The tables the metadata model builds from the system relations, one row type per table.
#include <cstdint>
#include <string>

#include "common/keyed_table.h"

namespace korvandel {

struct RelationFieldRow {
    int relationId = 0;
    std::string fieldName;
    int fieldId = 0;
    int fieldPosition = 0;
    int fieldType = 0;
    int fieldLength = 0;
    int fieldScale = 0;
    int fieldSubType = 0;
    std::string fieldSource;
    std::string relationName;
    bool computed = false;  // COMPUTED BY: in the formats, but nothing is ever stored
    int charset = -1;       // the domain's character set, -1 when it names none
    int collation = 0;      // the field's own, else the domain's
    int dimensions = 0;     // an array's
    int precision = 0;      // RDB$FIELD_PRECISION of exact numerics, 0 when not known
    int segmentLength = 0;  // RDB$SEGMENT_LENGTH of blobs, 0 when not known
};

// One dimension of an array domain (RDB$FIELD_DIMENSIONS).
struct FieldDimensionRow {
    int dimension = 0;  // from 0
    std::int32_t lower = 1;
    std::int32_t upper = 1;
};

struct GeneratorRow {
    int generatorId = 0;
    std::string generatorName;
    int systemFlag = 0;
};

struct IndexRow {
    std::string indexName;
    std::string relationName;
    int indexId = 0;
    int uniqueFlag = 0;
    int segmentCount = 0;
    int indexInactive = 0;
    int indexType = 0;
    std::string foreignKey;
    int systemFlag = 0;
    bool pureIndex = true;  // cleared by the DDL generation for indices a constraint makes
};

struct IndexSegmentRow {
    std::string indexName;
    std::string fieldName;
    int fieldPosition = 0;
};

struct RelationConstraintRow {
    std::string constraintName;
    std::string constraintType;
    std::string relationName;
    std::string indexName;
};

struct RefConstraintRow {
    std::string constraintName;
    std::string constNameUq;
    std::string matchOption;
    std::string updateRule;
    std::string deleteRule;
    std::string constraintReference;  // filled by the DDL generation
};

using RelationFieldTable = KeyedTable<RelationFieldRow>;
using GeneratorTable = KeyedTable<GeneratorRow>;
using IndexTable = KeyedTable<IndexRow>;
using IndexSegmentTable = KeyedTable<IndexSegmentRow>;
using RelationConstraintTable = KeyedTable<RelationConstraintRow>;
using RefConstraintTable = KeyedTable<RefConstraintRow>;

// The tables with their named orders, as the model makes them.
RelationFieldTable MakeRelationFieldTable();
GeneratorTable MakeGeneratorTable();
IndexTable MakeIndexTable();
IndexSegmentTable MakeIndexSegmentTable();
RelationConstraintTable MakeRelationConstraintTable();
RefConstraintTable MakeRefConstraintTable();

}  // namespace korvandel
