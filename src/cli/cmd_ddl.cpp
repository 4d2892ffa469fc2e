// korvandel-cli ddl: the SQL of the damaged database's structure; korvandel-cli export: that structure
// (and, as the program grows, the data) moved into a healthy destination.
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/dest_connect.h"
#include "cli/messages.h"
#include "cli/open_session.h"
#include "common/text_utils.h"
#include "destination/messages.h"
#include "export/structure_export.h"
#include "metadata/ddl.h"

namespace korvandel::cli {

namespace {

using nlohmann::ordered_json;

// The relations the flags name, or every row of the relation list when they name none.
std::vector<int> ChosenRelations(DatabaseSession& db, const std::vector<std::string>& names) {
    std::vector<int> ids;
    if (names.empty()) {
        for (const RelationListRow* row : db.Relations().Sorted()) ids.push_back(row->relationId);
        return ids;
    }
    for (const std::string& n : names) ids.push_back(ResolveRelation(db, n));
    return ids;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string unix = ToUnixLineBreaks(text);
    std::size_t start = 0;
    while (start <= unix.size()) {
        const std::size_t end = unix.find('\n', start);
        if (end == std::string::npos) {
            if (start < unix.size()) lines.push_back(unix.substr(start));
            break;
        }
        lines.push_back(unix.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct DdlFlags {
    std::vector<std::string> relations;
    bool keys = false;
    bool generators = false;
    bool noQuote = false;
};

int PrintDdl(Session& session, DatabaseSession& db, const VolumeFlags& flags, const DdlFlags& f) {
    if (f.noQuote && session.Ctx().options.quoteNames) {
        session.Ctx().options.quoteNames = false;
        db.FillRelationList();
        db.FillIndicesList();
    }
    const std::vector<int> ids = ChosenRelations(db, f.relations);
    ordered_json doc;
    ordered_json relations = ordered_json::array();
    std::string human;
    for (const int id : ids) {
        const std::string text = ToUnixLineBreaks(db.DdlText(id));
        relations.push_back({{"id", id}, {"name", RelationName(db, id)}, {"ddl", text}});
        human += text + "\n\n";
    }
    doc["quote_names"] = session.Ctx().options.quoteNames;
    doc["relations"] = relations;
    if (f.keys) {
        doc["keys"] = db.IndicesScript();
        for (const auto& line : db.IndicesScript()) human += line + "\n";
        human += "\n";
    }
    if (f.generators) {
        std::size_t count = 0;
        const std::string script = db.Model().GeneratorsScript(SqlNames(db.NameRules(), &session.Log()), count);
        doc["generators"] = Lines(script);
        human += script;
    }
    if (flags.json) {
        std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
    } else {
        std::fputs(human.c_str(), stdout);
    }
    return 0;
}

struct ExportFlags {
    DestFlags dest;
    std::vector<std::string> relations;
    bool structure = false;
};

int RunExport(const std::string& programPath, Session& session, DatabaseSession& db, const VolumeFlags& flags,
              const ExportFlags& f) {
    if (!f.structure) throw UsageError(msg::cli::kExportNeedsWhat);
    const std::vector<int> ids = ChosenRelations(db, f.relations);
    fb::TdmData dm(session.Ctx(), std::filesystem::path(programPath).parent_path().string());
    bool quote = session.Ctx().options.quoteNames;
    if (!OpenDestination(dm, f.dest, std::filesystem::path(programPath).parent_path().string(), false, &quote)) return 1;
    fb::Connection& destination = *dm.ExportDataBase();
    session.Log().Info(msg::ConnectedTo(dm.DestinationServerFileName()));
    // The texts are written anew for this destination: its dialect decides the quoting, its engine the
    // longest name.
    session.Ctx().options.quoteNames = quote;
    db.SetDestinationOds(destination.OdsMajor());
    db.FillRelationList();
    const StructureExportResult result = ExportStructure(db, destination, f.relations.empty() ? nullptr : &ids);

    ordered_json rows = ordered_json::array();
    std::string human;
    for (const StructureOutcome& o : result.relations) {
        rows.push_back({{"id", o.relationId}, {"name", o.name}, {"result", o.result}, {"detail", ToUnixLineBreaks(o.detail)}});
        human += fmt::format("{:<8} {:>6}  {}{}\n", o.result, o.relationId, o.name,
                             o.detail.empty() ? "" : "  (" + ToUnixLineBreaks(o.detail) + ")");
    }
    if (flags.json) {
        const ordered_json doc{{"destination", destination.ServerFileName()}, {"quote_names", quote},
                               {"structure", {{"total", result.total}, {"created", result.created},
                                              {"skipped", result.skipped}, {"failed", result.failed},
                                              {"terminated", result.terminated}, {"relations", rows}}}};
        std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
    } else {
        std::printf("%s%s\n", human.c_str(), msg::cli::StructureSummary(result.created, result.total, result.skipped,
                                                                         result.failed).c_str());
    }
    return result.failed == 0 && !result.terminated ? 0 : 1;
}

}  // namespace

CommandRunner RegisterDdl(CLI::App& app) {
    auto f = std::make_shared<DdlFlags>();
    return ModelCommand(
        app, "ddl", "The CREATE TABLE text of every relation, with the keys and indices and the generator scripts",
        [f](CLI::App& c) {
            c.add_option("--relation", f->relations, "A relation's name or id (repeat for more; default: every relation)");
            c.add_flag("--keys", f->keys, "Also the keys and indices script");
            c.add_flag("--generators", f->generators, "Also the generator script (SET GENERATOR lines)");
            c.add_flag("--no-quote", f->noQuote, "Write names bare where the parser takes them so (quoted by default in dialect 3)");
        },
        [f](Session& session, DatabaseSession& db, const VolumeFlags& flags) { return PrintDdl(session, db, flags, *f); });
}

CommandRunner RegisterExport(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto f = std::make_shared<ExportFlags>();
    CLI::App* command = app.add_subcommand("export", "Move the damaged database's structure into a healthy destination");
    AddVolumeFlags(*command, *flags);
    command->add_option("--to", f->dest.database, "The destination: a path (embedded engine) or host[/port]:path")->required();
    AddDestinationFlags(*command, f->dest);
    command->add_flag("--structure", f->structure, "Create the relations' tables in the destination");
    command->add_option("--relation", f->relations, "A relation's name or id (repeat for more; default: every relation)");
    return [flags, f, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        if (!f->structure) throw UsageError(msg::cli::kExportNeedsWhat);
        Session session(programPath, *flags);
        auto db = OpenWhole(session, *flags);
        return RunExport(programPath, session, *db, *flags, *f);
    };
}

}  // namespace korvandel::cli
