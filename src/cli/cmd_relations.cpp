// korvandel-cli relations and fields: the relation list of the open database, and one relation's fields.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_session.h"

namespace korvandel::cli {

namespace {

// Maps `Grey` and `Maroon` to names and returns null for any other value; the caller turns null
// into a JSON null.
const char* TextColour(RowText t) { return t == RowText::Grey ? "grey" : t == RowText::Maroon ? "maroon" : nullptr; }

nlohmann::ordered_json StatusJson(DatabaseSession& db) {
    TVizudizDBStructure& model = db.Model();
    const OdsVersion ods = db.Image().Ods();
    // The `ods` value drops the first four characters of the panel's ODS text. Major and minor
    // come straight from the image's ODS number.
    return {{"ods", db.Panels().ods.substr(4)}, {"ods_major", OdsMajor(ods)}, {"ods_minor", OdsMinor(ods)},
            {"dialect", model.Dialect()}, {"page_size", db.Image().PageSize()}, {"charset", model.DefaultCharset()}};
}

}  // namespace

CommandRunner RegisterRelations(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto all = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("relations", "The relations of the database, with names and field counts detected from the data");
    AddVolumeFlags(*command, *flags);
    command->add_flag("--all", *all, "Also system relations, views and temporary tables");
    return [flags, all, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        // Set before `OpenWhole`, so `--all` is in force while the database and its relation list
        // are opened.
        session.Ctx().options.showAllRels = *all;
        auto db = OpenWhole(session, *flags);
        const RelationList& list = db->Relations();
        if (flags->json) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const RelationListRow* r : list.Sorted()) {
                // `LookOf` decides the row's colours, bold and strike-out. A missing background or
                // text colour becomes JSON null.
                const RowLook look = LookOf(*r);
                rows.push_back({{"id", r->relationId}, {"name", r->name}, {"detected_name", r->detectedName},
                                {"fields", r->fieldsCount}, {"detected_fields", r->detectedFCount}, {"pages", r->pageCount},
                                {"type", r->relType}, {"type_text", RelationTypeText(r->relType)}, {"formats", r->formats},
                                {"exclude_from_export", r->excludeFromExport},
                                {"colour", {{"background", look.redBackground ? nlohmann::ordered_json("red") : nullptr},
                                            {"text", TextColour(look.text) ? nlohmann::ordered_json(TextColour(look.text)) : nullptr},
                                            {"bold", look.bold}, {"strike", look.struckOut}}}});
            }
            const nlohmann::ordered_json doc{{"status", StatusJson(*db)}, {"relations", rows},
                                             {"data_pages", db->Summary().dataPages}};
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            const auto& p = db->Panels();
            std::printf("%s  %s  %s  %s\n", p.ods.c_str(), p.dialect.c_str(), p.pageSize.c_str(), p.charset.c_str());
            std::printf("%6s  %-31s %6s %7s  %-12s %-8s %s\n", "ID", "Name", "Fields", "Pages", "Type", "Formats", "Detected name");
            for (const RelationListRow* r : list.Sorted()) {
                const RowLook look = LookOf(*r);
                std::printf("%6d  %-31s %6d %7lld  %-12s %-8s %s%s\n", r->relationId, r->name.c_str(), r->fieldsCount,
                            static_cast<long long>(r->pageCount), RelationTypeText(r->relType), r->formats.c_str(),
                            r->detectedName.c_str(), look.redBackground ? "  (formats or field counts disagree)" : "");
            }
            std::printf("%zu relations on %lld data pages\n", list.Count(), static_cast<long long>(db->Summary().dataPages));
        }
        // The exit code is 1 when opening ignored any files.
        return db->IgnoredFiles().empty() ? 0 : 1;
    };
}

CommandRunner RegisterFields(CLI::App& app) {
    auto relation = std::make_shared<std::string>();
    return ModelCommand(app, "fields", "The fields of one relation, in position order, with their domains' types",
                        [relation](CLI::App& c) { c.add_option("--relation", *relation, "The relation's name or id")->required(); },
                        [relation](Session&, DatabaseSession& database, const VolumeFlags& flags) -> int {
        DatabaseSession* db = &database;
        const int id = ResolveRelation(*db, *relation);
        RelationFieldTable& table = db->Model().RelationFields();
        // The table holds the fields of every relation. It is sorted by position here and filtered
        // by relation id inside the loop.
        table.SetOrder("position_idx");
        nlohmann::ordered_json fields = nlohmann::ordered_json::array();
        if (!flags.json) {
            // The header names the relation by its id and by `RelationName`, then prints the
            // column titles.
            std::printf("Relation %d %s\n%8s %4s  %-31s %-31s %4s %6s %5s %7s\n", id, RelationName(*db, id).c_str(), "position",
                        "id", "name", "source", "type", "length", "scale", "subtype");
        }
        for (const RelationFieldRow* f : table.Sorted()) {
            if (f->relationId != id) continue;
            if (flags.json) {
                fields.push_back({{"position", f->fieldPosition}, {"id", f->fieldId}, {"name", f->fieldName},
                                  {"source", f->fieldSource}, {"type", f->fieldType}, {"length", f->fieldLength},
                                  {"scale", f->fieldScale}, {"sub_type", f->fieldSubType}});
            } else {
                std::printf("%8d %4d  %-31s %-31s %4d %6d %5d %7d\n", f->fieldPosition, f->fieldId, f->fieldName.c_str(),
                            f->fieldSource.c_str(), f->fieldType, f->fieldLength, f->fieldScale, f->fieldSubType);
            }
        }
        if (flags.json) {
            const nlohmann::ordered_json doc{{"relation_id", id}, {"name", RelationName(*db, id)}, {"fields", fields}};
            std::printf("%s\n", doc.dump(2).c_str());
        }
        // Always returns 0. A relation with no fields still prints the header, or an empty
        // `fields` array.
        return 0;
    });
}

}  // namespace korvandel::cli
