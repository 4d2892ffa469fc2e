// korvandel-cli ddl: the SQL of the damaged database's structure.
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/open_session.h"
#include "common/text_utils.h"
#include "metadata/ddl.h"
#include "metadata/schema_script.h"

namespace korvandel::cli {

namespace {

using nlohmann::ordered_json;

// Splits text into lines after turning line breaks into \n; a final newline adds no empty line, so
// "a\n\nb\n" gives "a", "" and "b", and an empty text gives none.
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
    bool all = false;
    bool noQuote = false;
};

int PrintDdl(Session& session, DatabaseSession& db, const VolumeFlags& flags, const DdlFlags& f) {
    // Acts only when names are quoted; the relation and index lists are refilled after the switch
    // so they are rebuilt under the new setting. The option stays changed for the rest of the
    // session.
    if (f.noQuote && session.Ctx().options.quoteNames) {
        session.Ctx().options.quoteNames = false;
        db.FillRelationList();
        db.FillIndicesList();
    }
    const std::vector<int> ids = ChosenRelations(db, f.relations);
    ordered_json doc;
    ordered_json relations = ordered_json::array();
    std::string human;
    SchemaScript schema;
    // The schema objects are read once, up front, and only for --all.
    if (f.all) schema = ReadSchemaObjects(db.Model(), SqlNames(db.NameRules(), &session.Log()));
    for (const int id : ids) {
        const std::string text = ToUnixLineBreaks(db.DdlText(id));
        relations.push_back({{"id", id}, {"name", RelationName(db, id)}, {"ddl", text}});
        // Each relation's text is followed by a blank line in the human output.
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
        // In JSON the generator script is split into one array entry per line; the human text
        // keeps it whole.
        doc["generators"] = Lines(script);
        human += script;
    }
    if (f.all) {
        // In the order a new database takes it: what the tables need, the tables with their keys, then the rest.
        human = WholeSchemaScript(db, schema);
        ordered_json objects = ordered_json::array();
        for (const SchemaStatement& o : schema.statements) {
            // Any phase other than the two named ones is written as after_rows.
            const char* phase = o.phase == SchemaPhase::BeforeTables  ? "before_tables"
                                : o.phase == SchemaPhase::AfterTables ? "after_tables"
                                                                      : "after_rows";
            ordered_json steps = ordered_json::array();
            for (const std::string& step : o.then) steps.push_back(step);
            objects.push_back({{"phase", phase}, {"then", steps},
                               {"kind", o.kind}, {"name", o.name}, {"sql", o.sql}});
        }
        doc["objects"] = objects;
        doc["objects_read"] = schema.read;
        doc["objects_not_written"] = schema.notWritten;
    }
    if (flags.json) {
        // ordered_json keeps the keys in insertion order; the replace handler writes invalid UTF-8
        // in names or SQL as the replacement character instead of throwing.
        std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
    } else {
        std::fputs(human.c_str(), stdout);
    }
    return 0;
}

}  // namespace

CommandRunner RegisterDdl(CLI::App& app) {
    // Shared by both lambdas: the first binds the flags to CLI11 options, and the second reads
    // what parsing stored there.
    auto f = std::make_shared<DdlFlags>();
    return ModelCommand(
        app, "ddl", "The CREATE TABLE text of every relation, with the keys and indices and the generator scripts",
        [f](CLI::App& c) {
            c.add_option("--relation", f->relations, "A relation's name or id (repeat for more; default: every relation)");
            c.add_flag("--keys", f->keys, "Also the keys and indices script");
            c.add_flag("--generators", f->generators, "Also the generator script (SET GENERATOR lines)");
            c.add_flag("--all", f->all,
                       "The whole schema: also domains, exceptions, functions, procedures, packages, views, checks, "
                       "triggers, roles, grants and comments (implies --keys and --generators)");
            c.add_flag("--no-quote", f->noQuote, "Write names bare where the parser takes them so (quoted by default in dialect 3)");
        },
        [f](Session& session, DatabaseSession& db, const VolumeFlags& flags) {
            // --all implies the keys and generator scripts; they are set here, after parsing and
            // before printing.
            if (f->all) f->keys = f->generators = true;
            return PrintDdl(session, db, flags, *f);
        });
}

}  // namespace korvandel::cli
