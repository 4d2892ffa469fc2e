// The metadata model's SQL: one relation's CREATE TABLE text, the keys and indices script and the
// generators file.
#include <algorithm>
#include <map>

#include "common/atomic_file.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "metadata/database_model.h"
#include "metadata/ddl.h"
#include "metadata/external_metadata.h"
#include "metadata/messages.h"
#include "metadata/relation_formats.h"
#include "records/charsets.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {

// The columns as the model knows them: attached metadata first, then the system relations.
class ModelColumns : public DdlColumnSource {
public:
    // Answers the column source's questions from the model. Row keeps pointers to one relation's
    // rows of the model's field table and rebuilds them whenever a different relation is asked
    // for, so questions grouped by relation cost one pass each.
    explicit ModelColumns(TVizudizDBStructure& model) : model_(model) {}
    std::string FieldNameById(int relationId, int fieldId) override { return model_.FieldNameById(relationId, fieldId); }
    int DomainCharset(int relationId, int fieldId) override {
        const RelationFieldRow* row = Row(relationId, fieldId);
        return row ? row->charset : -1;
    }
    // The database record's default character set name, trimmed. A missing record or a blank name
    // gives -1, and so does a name CharsetIdByName does not know.
    int DefaultCharset() override {
        const TSystemRecord* r = model_.DatabaseRecord();
        const std::string name = r ? TrimControl(r->Text("RDB$CHARACTER_SET_NAME")) : std::string();
        return name.empty() ? -1 : CharsetIdByName(name);
    }
    // Facts start from the field table row, and array bounds are read only when it has dimensions.
    // Attached external metadata, when it has the field, then overrides the position and the
    // computed flag.
    FieldFacts Facts(int relationId, int fieldId) override {
        FieldFacts facts;
        facts.name = FieldNameById(relationId, fieldId);
        if (const RelationFieldRow* row = Row(relationId, fieldId)) {
            facts.position = row->fieldPosition;
            facts.domainCharset = row->charset;
            facts.precision = row->precision;
            facts.segmentLength = row->segmentLength;
            facts.computed = row->computed;
            facts.fieldType = row->fieldType;
            facts.fieldLength = row->fieldLength;
            facts.fieldScale = row->fieldScale;
            facts.fieldSubType = row->fieldSubType;
            facts.dimensions = row->dimensions;
            if (row->dimensions > 0) {
                for (const FieldDimensionRow& d : model_.DimensionsOf(row->fieldSource)) facts.bounds.push_back({d.lower, d.upper});
            }
        }
        if (const TExtMetadata* ext = model_.External()) {
            if (const auto it = ext->Fields().find({relationId, fieldId}); it != ext->Fields().end()) {
                facts.position = it->second.pos;
                facts.computed = it->second.computed;
            }
        }
        return facts;
    }

private:
    // One pass over the field table per relation, not one per column.
    const RelationFieldRow* Row(int relationId, int fieldId) {
        // Switching relation clears the cache before refilling it. emplace keeps the first row of
        // a field id that appears twice.
        if (rowsOf_ != relationId) {
            rowsOf_ = relationId;
            rows_.clear();
            for (const RelationFieldRow& row : model_.RelationFields().Rows()) {
                if (row.relationId == relationId) rows_.emplace(row.fieldId, &row);  // the first row of an id
            }
        }
        const auto it = rows_.find(fieldId);
        return it == rows_.end() ? nullptr : it->second;
    }

    TVizudizDBStructure& model_;
    int rowsOf_ = -1;
    std::map<int, const RelationFieldRow*> rows_;
};

// The referential actions the engine stores; anything else read from a damaged record is no SQL.
bool IsKnownRule(const std::string& rule) {
    // Exact, upper-case comparison: "cascade" or a padded value counts as unknown and is left out
    // of the script.
    return rule == "CASCADE" || rule == "SET NULL" || rule == "SET DEFAULT" || rule == "NO ACTION" || rule == "RESTRICT";
}

const IndexRow* FindIndex(IndexTable& indices, const std::string& name) {
    for (const IndexRow& row : indices.Rows()) {
        if (row.indexName == name) return &row;
    }
    return nullptr;
}

// The index clause a constraint needs when the engine would not make the same index by itself: a
// descending one, or one named otherwise than the engine names it.
std::string UsingIndexClause(const IndexRow* index, const std::string& constraintName, const SqlNames& names) {
    // Example: an ascending index "RDB$PRIMARY5", or one named like its constraint, needs no
    // clause. "PK_X" behind constraint "PK_T" gives " USING INDEX PK_X". Any descending index gets
    // " USING DESCENDING INDEX" with its name.
    if (!index) return {};
    const bool ownName = !StartsWithIgnoringCase(index->indexName, "RDB$") && index->indexName != constraintName;
    if (index->indexType == 0 && !ownName) return {};
    std::string clause = index->indexType != 0 ? " USING DESCENDING INDEX " : " USING INDEX ";
    return clause + names.Write(index->indexName);
}

}  // namespace

std::string TVizudizDBStructure::IndexSegmentList(const std::string& indexName, const SqlNames& names) {
    // Each segment's field name is written by the given naming rules, so quoting and length limits
    // match the rest of the script.
    return JoinSegments(indexName, [&names](const std::string& name) { return names.Write(name); });
}

// The same plan ExtractSQLForRelation writes, made with the model's ODS; nothing when the relation
// has no latest format.
std::optional<ColumnPlan> TVizudizDBStructure::PlanRelation(int relationId, const DestinationTraits& target) {
    const TRDBFormat* format = FormatsOf(relationId).Latest(relationId);
    if (!format) return std::nullopt;
    ModelColumns columns(*this);
    return PlanColumns(*format, relationId, columns, Ods(), target);
}

std::string TVizudizDBStructure::ExtractSQLForRelation(int relationId, const std::string& relationName,
                                                       const SqlNames& names, int relType, const DestinationTraits& destination) {
    // Views, external tables, system relations (by type 3 or by an id below the first user
    // relation) and temporary tables get a fixed comment text; only other relations get CREATE
    // TABLE.
    if (relType == 1) return msg::kDdlForView;
    if (relType == 2) return msg::kDdlForExternal;
    if (relType == 3 || relationId < FirstUserRelationId()) return msg::kDdlForSystem;
    if (relType == 4 || relType == 5) return msg::kDdlForTemporary;
    RelationFormats* formats = nullptr;
    try {
        formats = &FormatsOf(relationId);
    } catch (const std::exception& e) {
        image_.Log().Error(e.what());
        return msg::NoExtractorForDdl(relationId);
    }
    const TRDBFormat* format = formats->Latest(relationId);
    if (!format) {
        // No latest format: the error goes to the log and the DDL text is empty.
        image_.Log().Error(msg::NoFormatForDdl(relationId));
        return {};
    }
    ModelColumns columns(*this);
    const DdlSettings settings{Ods(), image_.Ctx().options.logDeletedFlds, &image_.Log(), destination};
    return GetSQL(*format, relationName, names, relationId, columns, settings);
}

void TVizudizDBStructure::ExtractIndicesSQL(std::vector<std::string>& lines, const SqlNames& names) {
    TLogger2& log = image_.Log();
    IndexTable& indices = Indices();
    IndexSegments();
    RelationConstraintTable& constraints = RelationConstraints();
    RefConstraintTable& references = RefConstraints();

    const auto isKey = [](const std::string& type) {
        return type == "PRIMARY KEY" || type == "FOREIGN KEY" || type == "UNIQUE";
    };
    // Indices behind key constraints are marked not pure first, so the index section at the end
    // leaves them out; this must run before that loop.
    for (const RelationConstraintRow* c : constraints.Sorted()) {
        if (!isKey(c->constraintType) || c->indexName.empty()) continue;
        for (IndexRow& index : indices.MutableRows()) {
            if (index.indexName == c->indexName) {
                index.pureIndex = false;
                break;
            }
        }
    }

    // Builds each reference text, such as "T (ID) ON DELETE CASCADE;". It is cleared first, so a
    // row whose unique constraint or segments are not found stays empty. That later gives the
    // message for a foreign key without a reference.
    for (RefConstraintRow& ref : references.MutableRows()) {
        try {
            ref.constraintReference.clear();
            const RelationConstraintRow* uq = nullptr;
            for (const RelationConstraintRow* c : constraints.Sorted()) {
                if (c->constraintName == ref.constNameUq) {
                    uq = c;
                    break;
                }
            }
            if (!uq) continue;
            const std::string fields = IndexSegmentList(uq->indexName, names);
            if (fields.empty() || uq->relationName.empty()) continue;
            std::string reference = names.Write(uq->relationName) + " (" + fields + ")";
            // RESTRICT and unknown rules write no clause.
            if (IsKnownRule(ref.updateRule) && ref.updateRule != "RESTRICT") reference += " ON UPDATE " + ref.updateRule;
            if (IsKnownRule(ref.deleteRule) && ref.deleteRule != "RESTRICT") reference += " ON DELETE " + ref.deleteRule;
            ref.constraintReference = reference + ";";
        } catch (const std::exception& e) {
            log.Error(msg::CantAddReference(e.what()));
        }
    }

    // Three passes in the order primary keys, unique keys, foreign keys, each under its heading
    // and with a blank line between passes. An exception ends the remaining passes but still lets
    // the index section be written.
    try {
        const struct {
            const char* type;
            const char* heading;
        } passes[] = {{"PRIMARY KEY", msg::kPrimaryKeysLine}, {"UNIQUE", msg::kUniqueLine}, {"FOREIGN KEY", msg::kForeignKeysLine}};
        bool first = true;
        for (const auto& pass : passes) {
            if (!first) lines.emplace_back();
            first = false;
            lines.emplace_back(pass.heading);
            const bool foreign = std::string(pass.type) == "FOREIGN KEY";
            for (const RelationConstraintRow* c : constraints.Sorted()) {
                if (c->constraintType != pass.type || c->indexName.empty()) continue;
                // The system relations' own keys: no destination lets a script add them again.
                const IndexRow* index = FindIndex(indices, c->indexName);
                if (index && index->systemFlag != 0) continue;
                std::string statement = "ALTER TABLE " + names.Write(c->relationName) + " ADD ";
                // Names of the INTEG_ form are left to the engine; other constraint names are
                // kept.
                if (!IsSystemConstraintName(c->constraintName)) statement += "CONSTRAINT " + names.Write(c->constraintName) + " ";
                const std::string fields = IndexSegmentList(c->indexName, names);
                statement += std::string(pass.type) + " (" + fields + ")";
                const std::string usingIndex = UsingIndexClause(index, c->constraintName, names);
                // A constraint without segments is written inside the message for an index without
                // fields, not as a statement.
                if (fields.empty()) {
                    lines.push_back(msg::IndexWithoutFields(statement + ";"));
                    continue;
                }
                if (!foreign) {
                    // The tables were made from formats, which know no NOT NULL, and the engine keys only
                    // columns that have it.
                    if (std::string(pass.type) == "PRIMARY KEY") {
                        // Each primary key column gets SET NOT NULL on a line before the ADD
                        // PRIMARY KEY line it is needed for.
                        for (const IndexSegmentRow* segment : IndexSegments().Sorted()) {
                            if (segment->indexName != c->indexName) continue;
                            lines.push_back("ALTER TABLE " + names.Write(c->relationName) + " ALTER COLUMN " +
                                            names.Write(segment->fieldName) + " SET NOT NULL;");
                        }
                    }
                    lines.push_back(statement + usingIndex + ";");
                    continue;
                }
                std::string reference;
                for (const RefConstraintRow* ref : references.Sorted()) {
                    if (ref->constraintName == c->constraintName) {
                        reference = ref->constraintReference;
                        break;
                    }
                }
                statement += " REFERENCES ";
                if (reference.empty()) {
                    lines.push_back(msg::ForeignKeyWithoutReference(statement));
                } else {
                    // The reference ends the statement with ";"; the index clause goes before it.
                    reference.pop_back();
                    lines.push_back(statement + reference + usingIndex + ";");
                }
            }
        }
    } catch (const std::exception& e) {
        log.Error(msg::CantExtractConstraints(e.what()));
    }

    lines.emplace_back();
    lines.emplace_back(msg::kIndicesLine);
    // Left out: system indices, those behind key constraints, those without an index or relation
    // name, and RDB$ indices on RDB$ relations. Example: "CREATE UNIQUE DESCENDING INDEX IX ON T
    // (A, B);".
    for (const IndexRow* index : indices.Sorted()) {
        if (index->systemFlag != 0 || !index->pureIndex) continue;
        if (index->indexName.empty() || index->relationName.empty()) continue;
        if (StartsWithIgnoringCase(index->indexName, "RDB$") && StartsWithIgnoringCase(index->relationName, "RDB$")) continue;
        const std::string name = names.Write(index->indexName);
        const std::string fields = IndexSegmentList(index->indexName, names);
        const std::string statement = std::string("CREATE ") + (index->uniqueFlag != 0 ? "UNIQUE " : "") +
                                      (index->indexType != 0 ? "DESCENDING " : "") + "INDEX " + name + " ON " +
                                      names.Write(index->relationName) + " (" + fields + ");";
        if (fields.empty()) {
            lines.push_back(msg::IndexWithoutFields(statement));
            continue;
        }
        lines.push_back(statement);
        // An inactive index is made first and then switched off by the next line.
        if (index->indexInactive != 0) lines.push_back("ALTER INDEX " + name + " INACTIVE;");
    }
}

// Reads the values into a fresh list, not the window's, and writes one SET GENERATOR line per row
// ending in "\n". count is reset to 0 first and ends as the number of lines.
std::string TVizudizDBStructure::GeneratorsScript(const SqlNames& names, std::size_t& count) {
    GeneratorList values = MakeGeneratorList();
    ReadGeneratorValues(values);
    std::string script;
    count = 0;
    for (const GeneratorListRow& g : values.Rows()) {
        script += SetGeneratorLine(g.name, g.value, names) + "\n";
        ++count;
    }
    return script;
}

std::size_t TVizudizDBStructure::ExtractGeneratorsSQL(const std::string& fileName, bool terminated, const SqlNames& names) {
    // A terminated run returns 0 and writes no file.
    if (terminated) return 0;
    std::size_t count = 0;
    const std::string script = GeneratorsScript(names, count);
    // The whole script goes to the file through WriteFileAtomically, and the count of lines is
    // returned.
    WriteFileAtomically(fileName, script);
    return count;
}

}  // namespace korvandel
