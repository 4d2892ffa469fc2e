// korvandel-cli system: every decoded record of one of the system relations, its columns by name.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_database.h"
#include "cli/selection.h"
#include "metadata/layout_choice.h"
#include "metadata/relation_reader.h"
#include "metadata/system_record.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::cli {

namespace {

// Maps a decoded column to JSON by its type: integer types as numbers, text as strings, doubles
// through Double(). A blob id becomes two little-endian 32-bit words in 8-digit hex, so raw bytes
// 2a 00 00 00 01 00 00 00 give "0000002a:00000001". That is 17 characters plus the terminator,
// which fits in the 32-byte buffer.
nlohmann::ordered_json ColumnJson(const Column& c, const ColumnValue& v) {
    switch (c.type) {
        case ColumnType::Smallint:
        case ColumnType::Integer:
        case ColumnType::Byte: return v.number;
        case ColumnType::Char:
        case ColumnType::Varchar: return v.text;
        case ColumnType::Double: return v.Double();
        case ColumnType::BlobId: {
            char text[32];
            std::snprintf(text, sizeof text, "%08x:%08x", DecodeLE<std::uint32_t>(v.raw.data()),
                          DecodeLE<std::uint32_t>(v.raw.data() + 4));
            return text;
        }
    }
    // Reached only for a type the switch has no case for; that column then prints as null.
    return nullptr;
}

}  // namespace

CommandRunner RegisterSystem(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto relation = std::make_shared<std::string>();
    // Without --select, only normal records are shown.
    auto select = std::make_shared<std::string>("normal");
    CLI::App* command = app.add_subcommand("system", "Decode every record of one system relation from the data pages");
    AddVolumeFlags(*command, *flags);
    command->add_option("--relation", *relation, "RDB$PAGES, RDB$DATABASE, RDB$FIELDS, RDB$INDEX_SEGMENTS, RDB$INDICES, "
                                                 "RDB$RELATION_FIELDS, RDB$RELATIONS, RDB$FORMATS, RDB$GENERATORS, "
                                                 "RDB$RELATION_CONSTRAINTS, RDB$REF_CONSTRAINTS or RDB$FIELD_DIMENSIONS")->required();
    command->add_option("--select", *select, "Which records: any of normal,old,deleted (comma separated)");
    return [flags, relation, select, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        // The name is resolved before any file is opened, so an unknown relation fails as a usage
        // error.
        const auto relationId = SystemRelationByName(*relation);
        if (!relationId) throw UsageError("--relation: \"" + *relation + "\" is not a system relation this program reads");
        const int selection = ParseSelection(*select);
        Session session(programPath, *flags);
        // Unlike the repair commands, a volume that fails does not stop the run: the volumes that
        // opened are read, and the exit status turns to 1 at the end.
        OpenedVolumes opened = OpenForReading(session, *flags);
        TLowestDBStructure image(session.Ctx(), std::move(opened.volumes), {}, flags->delta);
        TSystemRecordConstructor constructor = SystemRecordConstructorFor(image, *relationId);
        TRelationRecordExtracter extracter(image);
        // The selection already narrows what is read; the loop below filters again on each
        // record's header flags.
        const RecordList records = extracter.ReadRelation(*relationId, constructor, ReadFlagsOf(selection));

        nlohmann::ordered_json doc{{"relation", *relation}, {"layout", constructor.Layout().className},
                                   {"records", nlohmann::ordered_json::array()}};
        for (const auto& r : records) {
            const auto& record = static_cast<const TSystemRecord&>(*r);
            if (!SelectedVersion(record.Header()->Flags(), selection)) continue;
            nlohmann::ordered_json row{{"page", record.PageNumber()}, {"slot", record.SlotIndex()}};
            // The "version" key is added only when something other than normal records alone was
            // asked for.
            if (selection != kSelectNormal) row["version"] = VersionName(record.Header()->Flags());
            const auto& columns = record.Layout().columns;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // Columns without a name are left out of the row.
                if (!columns[i].name.empty()) row[columns[i].name] = ColumnJson(columns[i], record.Value(i));
            }
            // RDB$RELATIONS rows get RDB$RELATION_TYPE as an extra key, taken from the record
            // rather than from a column of the layout.
            if (*relationId == kRdbRelations) row["RDB$RELATION_TYPE"] = record.RelationType();
            doc["records"].push_back(row);
        }
        if (flags->json) {
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            std::printf("%s (%zu records, layout %s)\n", relation->c_str(), doc["records"].size(),
                        constructor.Layout().className.c_str());
            // The text report is rendered from the same JSON rows. Page and slot come first, then
            // the other keys in insertion order; strings are printed bare, and everything else
            // (numbers, null) as JSON text.
            for (const auto& row : doc["records"]) {
                std::printf("page %d slot %d:", row["page"].get<int>(), row["slot"].get<int>());
                for (const auto& [key, value] : row.items()) {
                    if (key == "page" || key == "slot") continue;
                    std::printf(" %s=%s", key.c_str(), value.is_string() ? value.get<std::string>().c_str() : value.dump().c_str());
                }
                std::printf("\n");
            }
        }
        // The exit status is 1 when any volume failed to open, even though records were printed.
        return opened.failures.empty() ? 0 : 1;
    };
}

}  // namespace korvandel::cli
