// korvandel-cli generators, indices and constraints: the lists the metadata model reads from the system
// relations and, for generators, the generator pages.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_session.h"

namespace korvandel::cli {

// Both lambdas capture `narrow` by shared pointer. CLI11 writes the `--32bit` flag into `*narrow`
// at parse time, after this function has returned, and the runner reads it later. A plain local
// bool would be gone by then.
CommandRunner RegisterGenerators(CLI::App& app) {
    auto narrow = std::make_shared<bool>(false);
    return ModelCommand(app, "generators", "The user generators (sequences) with their values from the generator pages",
                        [narrow](CLI::App& c) { c.add_flag("--32bit", *narrow, "Read 32-bit values (set by itself for InterBase 4 databases)"); },
                        [narrow](Session& session, DatabaseSession& database, const VolumeFlags& flags) -> int {
        DatabaseSession* db = &database;
        // Only `--32bit` changes anything here. It sets `gens32bit` first and then calls
        // `FillSequencesList` again, so the generator list is filled while the 32-bit reading is
        // in force.
        if (*narrow) {
            session.Ctx().options.gens32bit = true;
            db->FillSequencesList();
        }
        GeneratorList& list = db->Generators();
        // `Sorted()` below yields the rows in the order named here, so both the table and the JSON
        // list the generators by id.
        list.SetOrder("idxID");
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        // The column header is printed only in text mode. JSON mode collects every row first and
        // prints one document at the end, so the output stays a single JSON value.
        if (!flags.json) std::printf("%6s  %-31s %20s\n", "ID", "Name", "Value");
        for (const GeneratorListRow* g : list.Sorted()) {
            if (flags.json) {
                rows.push_back({{"id", g->id}, {"name", g->name}, {"value", g->value}});
            } else {
                // The id and value are cast to `long long` so they match `%lld`, whatever integer
                // types the row fields have.
                std::printf("%6lld  %-31s %20lld\n", static_cast<long long>(g->id), g->name.c_str(), static_cast<long long>(g->value));
            }
        }
        // `ordered_json` keeps keys in insertion order, and `dump(2)` indents by two spaces.
        if (flags.json) std::printf("%s\n", nlohmann::ordered_json{{"generators", rows}}.dump(2).c_str());
        return 0;
    });
}

CommandRunner RegisterIndices(CLI::App& app) {
    // The option callback is empty because this command adds no options of its own.
    return ModelCommand(app, "indices", "The indices of RDB$INDICES with their segments", [](CLI::App&) {},
                        [](Session&, DatabaseSession& db, const VolumeFlags& flags) -> int {
        TVizudizDBStructure& model = db.Model();
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        if (!flags.json) std::printf("%-31s %-31s %4s %6s %8s %s\n", "Index", "Relation", "Id", "Unique", "Inactive", "Segments");
        for (const IndexRow* i : model.Indices().Sorted()) {
            if (flags.json) {
                nlohmann::ordered_json segments = nlohmann::ordered_json::array();
                // For each index, the whole segment list is walked and filtered by index name, so
                // the cost is indices times segments. Text mode does not do this; it asks
                // `IndexSegmentList` for the joined field names instead.
                for (const IndexSegmentRow* s : model.IndexSegments().Sorted()) {
                    if (s->indexName == i->indexName) segments.push_back(s->fieldName);
                }
                rows.push_back({{"name", i->indexName}, {"relation", i->relationName}, {"id", i->indexId},
                                {"unique", i->uniqueFlag}, {"segment_count", i->segmentCount}, {"inactive", i->indexInactive},
                                {"type", i->indexType}, {"foreign_key", i->foreignKey}, {"system_flag", i->systemFlag},
                                {"segments", segments}});
            } else {
                // The flags are printed with `%d`; JSON mode also adds type, foreign key and
                // system flag, which the table leaves out.
                std::printf("%-31s %-31s %4d %6d %8d %s\n", i->indexName.c_str(), i->relationName.c_str(), i->indexId,
                            i->uniqueFlag, i->indexInactive, model.IndexSegmentList(i->indexName, false).c_str());
            }
        }
        if (flags.json) std::printf("%s\n", nlohmann::ordered_json{{"indices", rows}}.dump(2).c_str());
        return 0;
    });
}

CommandRunner RegisterConstraints(CLI::App& app) {
    return ModelCommand(app, "constraints", "The relation and reference constraints", [](CLI::App&) {},
                        [](Session&, DatabaseSession& db, const VolumeFlags& flags) -> int {
        TVizudizDBStructure& model = db.Model();
        nlohmann::ordered_json relation = nlohmann::ordered_json::array();
        nlohmann::ordered_json references = nlohmann::ordered_json::array();
        if (!flags.json) std::printf("%-31s %-11s %-31s %s\n", "Constraint", "Type", "Relation", "Index");
        // Relation constraints come first. In text mode they are followed by a blank line and a
        // second table of reference constraints.
        for (const RelationConstraintRow* c : model.RelationConstraints().Sorted()) {
            if (flags.json) {
                relation.push_back({{"name", c->constraintName}, {"type", c->constraintType}, {"relation", c->relationName},
                                    {"index", c->indexName}});
            } else {
                std::printf("%-31s %-11s %-31s %s\n", c->constraintName.c_str(), c->constraintType.c_str(),
                            c->relationName.c_str(), c->indexName.c_str());
            }
        }
        if (!flags.json) std::printf("\n%-31s %-31s %-7s %-11s %s\n", "Reference", "Unique constraint", "Match", "On update", "On delete");
        for (const RefConstraintRow* r : model.RefConstraints().Sorted()) {
            if (flags.json) {
                references.push_back({{"name", r->constraintName}, {"unique_constraint", r->constNameUq},
                                      {"match_option", r->matchOption}, {"update_rule", r->updateRule},
                                      {"delete_rule", r->deleteRule}});
            } else {
                std::printf("%-31s %-31s %-7s %-11s %s\n", r->constraintName.c_str(), r->constNameUq.c_str(),
                            r->matchOption.c_str(), r->updateRule.c_str(), r->deleteRule.c_str());
            }
        }
        // Both arrays go into one object, and each is present even when it is empty.
        if (flags.json) {
            std::printf("%s\n", nlohmann::ordered_json{{"relation_constraints", relation}, {"ref_constraints", references}}.dump(2).c_str());
        }
        return 0;
    });
}

}  // namespace korvandel::cli
