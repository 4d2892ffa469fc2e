/*
 * Builds the model's empty keyed tables, each registered with its named sort orders as strict
 * less-than comparators over its row type. The factories share no state and only register orders;
 * rows are added later by the model, and which order is active is left to the callers of
 * KeyedTable.
 */
#include "metadata_tables.h"

#include <tuple>

namespace korvandel {

RelationFieldTable MakeRelationFieldTable() {
    RelationFieldTable t;
    // std::tie compares relationId first and falls back to fieldId only on a tie, so rows (5,2)
    // and (5,1) sort as (5,1) then (5,2), and only equal pairs are equivalent.
    t.AddOrder("primary_idx", [](const RelationFieldRow& a, const RelationFieldRow& b) {
        return std::tie(a.relationId, a.fieldId) < std::tie(b.relationId, b.fieldId);
    });
    // Not a named order of the table's users, but what every reader of a relation's columns wants.
    t.AddOrder("position_idx", [](const RelationFieldRow& a, const RelationFieldRow& b) {
        // fieldId comes last so that two fields of one relation that share a position still get a
        // fixed order instead of comparing equivalent.
        return std::tie(a.relationId, a.fieldPosition, a.fieldId) < std::tie(b.relationId, b.fieldPosition, b.fieldId);
    });
    return t;
}

GeneratorTable MakeGeneratorTable() {
    GeneratorTable t;
    t.AddOrder("primary", [](const GeneratorRow& a, const GeneratorRow& b) { return a.generatorId < b.generatorId; });
    t.AddOrder("NameIDX", [](const GeneratorRow& a, const GeneratorRow& b) { return a.generatorName < b.generatorName; });
    return t;
}

IndexTable MakeIndexTable() {
    IndexTable t;
    // Each order compares a single column, so rows with equal names, relation names or foreign
    // keys compare equivalent.
    t.AddOrder("idxINDEX_NAME", [](const IndexRow& a, const IndexRow& b) { return a.indexName < b.indexName; });
    t.AddOrder("idxRELATION_NAME", [](const IndexRow& a, const IndexRow& b) { return a.relationName < b.relationName; });
    t.AddOrder("idxFOREIGN_KEY", [](const IndexRow& a, const IndexRow& b) { return a.foreignKey < b.foreignKey; });
    return t;
}

IndexSegmentTable MakeIndexSegmentTable() {
    IndexSegmentTable t;
    // A given index's segments come together, ordered by their position inside it.
    t.AddOrder("idxINDEX_NAME_POS", [](const IndexSegmentRow& a, const IndexSegmentRow& b) {
        return std::tie(a.indexName, a.fieldPosition) < std::tie(b.indexName, b.fieldPosition);
    });
    return t;
}

RelationConstraintTable MakeRelationConstraintTable() {
    RelationConstraintTable t;
    t.AddOrder("idxCONSTRAINT_NAME", [](const RelationConstraintRow& a, const RelationConstraintRow& b) {
        return a.constraintName < b.constraintName;
    });
    return t;
}

RefConstraintTable MakeRefConstraintTable() {
    RefConstraintTable t;
    t.AddOrder("idxCONSTRAINT_NAME", [](const RefConstraintRow& a, const RefConstraintRow& b) {
        return a.constraintName < b.constraintName;
    });
    return t;
}

}  // namespace korvandel
