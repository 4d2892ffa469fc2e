// korvandel-cli export: the damaged database's structure and rows moved into a healthy destination;
// korvandel-cli recover: a new healthy database made from the damaged one in one run.
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/dest_connect.h"
#include "cli/messages.h"
#include "cli/open_session.h"
#include "cli/selection.h"
#include "common/text_utils.h"
#include "constraints/families.h"
#include "constraints/registry.h"
#include "destination/messages.h"
#include "export/recover.h"
#include "export/relation_export.h"
#include "export/structure_export.h"

namespace korvandel::cli {

namespace {

using nlohmann::ordered_json;

// A commitGroup of -1 keeps the options' commit count. fromPage 0 means no start page was given,
// and lastPercent -1 means --last was not used.
struct ExportFlags {
    DestFlags dest;
    std::vector<std::string> relations;
    bool structure = false;
    std::string preset = "none";
    int commitGroup = -1;  // -1: the option's value
    int fromPage = 0;
    int lastPercent = -1;
    std::string select = "normal";
    bool generators = false;
    std::string subst;
};

// "data" gives 0, "integrity" gives 1 and anything else gives 3. RunExport treats 3 as "no
// constraint handling": no registry factory, no rescan and no deactivation.
int PresetKind(const std::string& preset) {
    if (preset == "data") return 0;
    if (preset == "integrity") return 1;
    return 3;
}

ordered_json StructureJson(const StructureExportResult& result) {
    ordered_json rows = ordered_json::array();
    for (const StructureOutcome& o : result.relations) {
        rows.push_back({{"id", o.relationId}, {"name", o.name}, {"result", o.result}, {"detail", ToUnixLineBreaks(o.detail)}});
    }
    return {{"total", result.total}, {"created", result.created}, {"skipped", result.skipped},
            {"failed", result.failed}, {"terminated", result.terminated}, {"relations", rows}};
}

std::string StructureText(const StructureExportResult& result) {
    std::string human;
    for (const StructureOutcome& o : result.relations) {
        // Each line holds the result (padded to 8), the id (right-aligned in 6), the name and any
        // detail in parentheses. The summary line follows the last relation.
        human += fmt::format("{:<8} {:>6}  {}{}\n", o.result, o.relationId, o.name,
                             o.detail.empty() ? "" : "  (" + ToUnixLineBreaks(o.detail) + ")");
    }
    return human + msg::cli::StructureSummary(result.created, result.total, result.skipped, result.failed) + "\n";
}

ordered_json RelationsJson(const std::vector<RelationExportResult>& results) {
    ordered_json rows = ordered_json::array();
    for (const RelationExportResult& r : results) {
        ordered_json refused = ordered_json::object();
        for (const auto& [why, count] : r.refused) refused[ToUnixLineBreaks(why)] = count;
        // skipped is derived as read minus added, so 120 read with 100 added gives 20. The error
        // and summary keys appear only when the texts are not empty.
        ordered_json row{{"id", r.relationId}, {"name", r.name}, {"destination", r.destination}, {"read", r.read},
                         {"added", r.added}, {"skipped", r.read - r.added}, {"not_whole", r.sideRows}, {"errors", r.errors},
                         {"trimmed", r.trimmed}, {"nulled_values", r.nulledValues}, {"refused", refused},
                         {"result", r.result}, {"terminated", r.terminated}};
        if (!r.setupError.empty()) row["error"] = ToUnixLineBreaks(r.setupError);
        if (!r.summary.empty()) row["summary"] = ToUnixLineBreaks(r.summary);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string RelationsText(const std::vector<RelationExportResult>& results, const std::vector<std::string>& summary) {
    std::string out;
    for (const std::string& line : summary) out += ToUnixLineBreaks(line) + "\n";
    out += fmt::format("\n{:>6}  {:<31} {:>10} {:>10} {:>10} {:>8}\n", "id", "relation", "read", "added", "skipped", "errors");
    for (const RelationExportResult& r : results) {
        out += fmt::format("{:>6}  {:<31} {:>10} {:>10} {:>10} {:>8}", r.relationId, r.name, r.read, r.added,
                           r.read - r.added, r.errors);
        // Only the first line of a setup error is shown: "disk full\r\nmore" prints "(disk full)".
        // Without a line break, npos keeps the whole text.
        if (!r.setupError.empty()) out += "  (" + ToUnixLineBreaks(r.setupError.substr(0, r.setupError.find_first_of("\r\n"))) + ")";
        out += "\n";
    }
    return out;
}

int RunExport(const std::string& programPath, Session& session, DatabaseSession& db, const VolumeFlags& flags,
              const ExportFlags& f) {
    Options& options = session.Ctx().options;
    // The selection is a bit mask. Each bit is written into the shared options that the readers
    // use.
    const int selection = ParseSelection(f.select);
    options.normal = selection & kSelectNormal;
    options.oldVersions = selection & kSelectOldVersions;
    options.deleted = selection & kSelectDeleted;
    if (f.commitGroup >= 0) options.commitCnt = f.commitGroup;
    TSubstValues subst;
    if (!f.subst.empty()) {
        // An unreadable substitution file throws before any destination is opened. A readable one
        // also switches on the NULL-default substitution option.
        if (!subst.LoadFromFile(f.subst)) throw KorvandelError(msg::cli::SubstFileUnreadable(f.subst));
        options.substituteDefaultValuesForNullFields = true;
    }
    const std::vector<int> ids = ChosenRelations(db, f.relations);
    const std::string programFolder = std::filesystem::path(programPath).parent_path().string();
    fb::TdmData dm(session.Ctx(), programFolder);
    const int kind = PresetKind(f.preset);
    // The registry factory is set only when a preset asks for constraint handling, and it must be
    // set before OpenDestination.
    if (kind != 3) dm.SetConstraintsFactory(MakeConstraintsFactory(session.Ctx()));
    bool quote = options.quoteNames;
    // The false argument means connect only; quote comes back as the destination's own quoting
    // choice.
    if (!OpenDestination(dm, f.dest, programFolder, false, &quote)) return 1;
    session.Log().Info(msg::ConnectedTo(dm.DestinationServerFileName()));
    // The texts are written anew for this destination: its dialect decides the quoting, its engine the
    // longest name.
    options.quoteNames = quote;
    // The destination's ODS and dialect are set before FillRelationList, so the relation list is
    // built for that engine and dialect.
    db.SetDestinationOds(dm.ExportDataBase()->OdsMajor(), dm.ExportDataBase()->DatabaseDialect());
    db.FillRelationList();

    ordered_json doc{{"destination", dm.ExportDataBase()->ServerFileName()}, {"quote_names", quote}};
    std::string human;
    bool failed = false;
    std::vector<RelationExportResult> results;
    std::vector<std::string> summary;
    bool terminated = false;
    const int startPage = f.fromPage;
    // The whole-database path is taken only when no relation, start page or last percent was
    // given. Any of these switches to the per-relation loop below.
    if (f.relations.empty() && startPage == 0 && f.lastPercent < 0) {
        // The whole database: the one way every front end fills a destination.
        FillChoices choices;
        choices.structure = f.structure;
        choices.kind = kind;
        choices.generators = f.generators;
        const RecoverResult filled = FillDatabase(db, dm, choices, f.subst.empty() ? nullptr : &subst);
        if (f.structure) {
            doc["structure"] = StructureJson(filled.structure);
            doc["key_errors"] = filled.keyErrors;
            human += StructureText(filled.structure) + "\n";
            for (const std::string& e : filled.keyErrors) human += msg::cli::KeyFailed(ToUnixLineBreaks(e)) + "\n";
            // Failed structures and failed keys each make the exit status 1.
            failed = filled.structure.failed != 0 || !filled.keyErrors.empty();
        }
        results = filled.data.relations;
        terminated = filled.data.terminated;
        for (const auto& r : results) {
            if (!r.summary.empty()) summary.push_back(r.summary);
        }
        if (f.generators) {
            doc["generators_failed"] = filled.generatorsFailed;
            failed = failed || filled.generatorsFailed != 0;
        }
        // The loss report is produced only on the whole-database path.
        doc["report"] = LossReportJson(filled.report);
    } else {
        if (f.structure) {
            const StructureExportResult s = ExportStructure(db, *dm.ExportDataBase(), &ids);
            doc["structure"] = StructureJson(s);
            human += StructureText(s) + "\n";
            failed = s.failed != 0 || s.terminated;
            // A stopped structure export prints what it has and returns 1, so no rows are
            // exported.
            if (s.terminated) {
                std::printf("%s\n", flags.json ? doc.dump(2).c_str() : human.c_str());
                return 1;
            }
            // The rescan after creating tables lets the registry see the new tables before the
            // constraints are switched off.
            if (kind != 3 && dm.Constraints()) dm.Constraints()->Rescan(quote);
        }
        ConstraintFamilies families(dm);
        ConstraintFamilies* registry = kind != 3 && families.Registry() ? &families : nullptr;
        DataExporter exporter(db, *dm.ExportDataBase(), ExportSettings::FromOptions(options), f.subst.empty() ? nullptr : &subst);
        // The chosen relations, each into the table of its name, inside the same constraint handling.
        const ExportConstraintOptions o = ApplyPreset(PresetOfKind(kind), options.substituteDefaultValuesForNullFields,
                                                      options.substOnlyNotNullDefaults);
        // Constraints are switched off before the first relation and back on after the loop,
        // including when a termination broke out of it early.
        if (registry) DeactivateBeforeExport(o, *registry, session.Ctx());
        for (const int id : ids) {
            // A chosen id that is not in the refreshed relation list is skipped without a result
            // row.
            const RelationListRow* row = db.Relations().FindIf([id](const RelationListRow& r) { return r.relationId == id; });
            if (!row) continue;
            int start = startPage;
            // With --last, the start page comes from the relation's page count, falling back to
            // page 1. Otherwise --from-page applies, and 0 means it was not given.
            if (f.lastPercent >= 0) start = LastPercentStartPage(row->pageCount, f.lastPercent).value_or(1);
            RelationExportResult r;
            exporter.ExportRelation(*row, row->name, start, &r);
            // When the exporter left the id at 0, the id and name are taken from the list row so
            // that the report can still name the relation.
            if (r.relationId == 0) r.relationId = row->relationId, r.name = row->name;
            results.push_back(r);
            // Termination is checked after each relation, so the current one finishes and the rest
            // are skipped.
            if (session.Ctx().ui.TerminateRequested()) {
                terminated = true;
                break;
            }
        }
        if (registry) ReactivateAfterExport(o, *registry, session.Ctx());
        summary = exporter.SummaryList();
        if (f.generators) {
            const int bad = UpdateDestinationGenerators(db, *dm.ExportDataBase(), quote);
            doc["generators_failed"] = bad;
            failed = failed || bad != 0;
        }
    }
    for (const RelationExportResult& r : results) failed = failed || !r.setupError.empty();
    failed = failed || terminated;
    doc["relations"] = RelationsJson(results);
    doc["terminated"] = terminated;
    human += RelationsText(results, summary);
    if (doc.contains("generators_failed")) {
        const int bad = doc["generators_failed"].get<int>();
        // Generators set is the source's generator count minus the failures. For example, 10
        // generators with 2 failed report 8 set and 2 failed.
        human += msg::cli::GeneratorsSet(db.Generators().Rows().size() - static_cast<std::size_t>(bad), bad) + "\n";
    }
    if (flags.json) {
        // The replace handler makes nlohmann put U+FFFD in place of invalid UTF-8 instead of
        // throwing while dumping.
        std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
    } else {
        std::fputs(human.c_str(), stdout);
    }
    return failed ? 1 : 0;
}

struct RecoverFlags {
    DestFlags dest;
    // The preset defaults to "data", which RunRecover maps to MoreRestoredData.
    std::string preset = "data";
    std::string report;
    bool charsetGiven = false;
    bool correctDates = false;
};

// f is taken by value, so the destination settings changed below do not reach the registered
// flags.
int RunRecover(const std::string& programPath, Session& session, DatabaseSession& db, const VolumeFlags& flags,
               RecoverFlags f) {
    const std::string& target = f.dest.database;
    std::error_code ec;
    // With an error_code, exists returns false when the check itself fails, so the run then goes
    // on as if no file were there.
    if (std::filesystem::exists(target, ec)) {
        std::fprintf(stderr, "error: %s\n", msg::cli::RecoverTargetExists(target).c_str());
        return 1;
    }
    TVizudizDBStructure& model = db.Model();
    // The new database takes the source's page size, dialect and character set.
    f.dest.pageSize = static_cast<int>(db.Image().PageSize());
    // Dialect 1 stays 1 and any other source dialect becomes 3, so a dialect 2 source gives a
    // dialect 3 database.
    f.dest.dialect = model.Dialect() == 1 ? 1 : 3;
    if (!f.charsetGiven) f.dest.charset = model.DefaultCharset();
    const std::string programFolder = std::filesystem::path(programPath).parent_path().string();
    fb::TdmData dm(session.Ctx(), programFolder);
    dm.SetConstraintsFactory(MakeConstraintsFactory(session.Ctx()));
    bool quote = true;
    // Filled without waiting for the disk at every commit, as a restore is; forced writes come on at the end.
    f.dest.forcedWrites = "off";
    // The true argument is used only for this first open, which makes the file; the reopens below
    // pass false.
    if (!OpenDestination(dm, f.dest, programFolder, true, &quote)) return 1;
    // Made with the source's character set, the database is then spoken to in NONE: every text goes in
    // the set its column has, and the engine does not route it through the connection's set.
    dm.CloseDestination();
    // The reconnect keeps the forced-writes setting ("keep") and switches the connection set to
    // NONE.
    f.dest.charset = "NONE";
    f.dest.forcedWrites = "keep";
    if (!OpenDestination(dm, f.dest, programFolder, false, &quote)) return 1;
    session.Log().Info(msg::ConnectedTo(dm.DestinationServerFileName()));
    session.Ctx().options.quoteNames = quote;
    const RecoverResult result = RecoverInto(
        db, dm, f.preset == "integrity" ? ExportPreset::MoreDataIntegrity : ExportPreset::MoreRestoredData);
    dm.CloseDestination();
    // Only to switch forced writes on: no registry is made again on this attach.
    dm.SetConstraintsFactory({});
    f.dest.forcedWrites = "on";
    // A failure on this last open returns 1 after the rows are already in, and the loss report is
    // not written.
    if (!OpenDestination(dm, f.dest, programFolder, false, &quote)) return 1;
    dm.CloseDestination();
    if (!f.report.empty()) {
        try {
            // Any std::exception from writing the report ends with status 1 after its message is
            // printed.
            WriteLossReport(result.report, f.report);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return 1;
        }
    }
    if (flags.json) {
        ordered_json doc{{"database", target},
                         {"preset", f.preset},
                         {"structure", StructureJson(result.structure)},
                         {"key_errors", result.keyErrors},
                         {"relations", RelationsJson(result.data.relations)},
                         {"generators_failed", result.generatorsFailed},
                         {"report", LossReportJson(result.report)},
                         {"ok", result.ok()}};
        std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
    } else {
        std::string human = StructureText(result.structure) + "\n";
        for (const std::string& e : result.keyErrors) human += msg::cli::KeyFailed(ToUnixLineBreaks(e)) + "\n";
        std::vector<std::string> summary;
        for (const auto& r : result.data.relations) {
            if (!r.summary.empty()) summary.push_back(r.summary);
        }
        human += RelationsText(result.data.relations, summary) + "\n" + LossReportTable(result.report);
        std::fputs(human.c_str(), stdout);
    }
    // The exit status follows result.ok(), whichever output form was chosen.
    return result.ok() ? 0 : 1;
}

}  // namespace

CommandRunner RegisterExport(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto f = std::make_shared<ExportFlags>();
    CLI::App* command = app.add_subcommand("export", "Move the damaged database's rows (and structure) into a healthy destination");
    AddVolumeFlags(*command, *flags);
    command->add_option("--to", f->dest.database, "The destination: a path (embedded engine) or host[/port]:path")->required();
    AddDestinationFlags(*command, f->dest);
    command->add_flag("--structure", f->structure, "First create the relations' tables in the destination");
    command->add_option("--relation", f->relations, "A relation's name or id (repeat for more; default: every relation)");
    command->add_option("--preset", f->preset,
                        "Switch the destination's constraints off and on around the export: data (more restored data), "
                        "integrity (more data integrity) or none (default)")
        ->check(CLI::IsMember({"data", "integrity", "none"}));
    command->add_option("--commit-group", f->commitGroup, "Records per commit (default 1000; 0: one commit at the end)")
        ->check(CLI::NonNegativeNumber);
    auto* from = command->add_option("--from-page", f->fromPage, "Start at this data page of each relation (from 1)")
                     ->check(CLI::PositiveNumber);
    auto* last = command->add_option("--last", f->lastPercent, "Export only the last PERCENT of each relation's data pages")
                     ->check(CLI::Range(0, 100));
    // --from-page and --last cannot both be given.
    from->excludes(last);
    command->add_option("--select", f->select, "Record kinds: normal,old,deleted (default normal)");
    command->add_flag("--generators", f->generators, "Also set the destination's generators to the source's values");
    command->add_option("--subst", f->subst, "Put the destination's defaults into NULL fields, with this substitution file");
    return [flags, f, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        // ParseSelection runs here before the session and database are opened, with its result
        // discarded. RunExport parses the value again.
        ParseSelection(f->select);
        Session session(programPath, *flags);
        auto db = OpenWhole(session, *flags);
        return RunExport(programPath, session, *db, *flags, *f);
    };
}

CommandRunner RegisterRecover(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto f = std::make_shared<RecoverFlags>();
    CLI::App* command = app.add_subcommand(
        "recover", "Make a new healthy database from the damaged one: structure, rows, keys, generators and a loss report");
    AddVolumeFlags(*command, *flags);
    command->add_option("--to", f->dest.database, "The new database's path; it must not exist")->required();
    command->add_option("--user", f->dest.user, "User name (default SYSDBA)");
    command->add_option("--password-env", f->dest.passwordEnv, "Name of the environment variable that holds the password");
    command->add_option("--library", f->dest.library, "The client library file (default: the system's client)");
    auto* charset = command->add_option("--charset", f->dest.charset, "Character set of the new database (default: the source's)");
    command->add_option("--preset", f->preset,
                        "data: keep the rows that break a constraint and leave it off (default); integrity: remove them")
        ->check(CLI::IsMember({"data", "integrity"}));
    command->add_option("--report", f->report, "Also write the loss report to this JSON file");
    command->add_flag("--correct-dates", f->correctDates,
                      "Replace dates before 0100-01-01 and after 9999-12-31 by those limits (default: every date as stored)");
    return [flags, f, command, charset](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        // The count tells an explicit --charset apart from an empty one, so a given set is kept
        // even when it matches the source's.
        f->charsetGiven = charset->count() > 0;
        // The new file is the recovery's own: its questions (the registry's table, the tables' scripts) are
        // answered yes.
        flags->yes = true;
        Session session(programPath, *flags);
        // The new database takes every value the source engine wrote, the far dates too; the values are
        // read so from the open on.
        session.Ctx().options.correctWrongDateTime = f->correctDates;
        auto db = OpenWhole(session, *flags);
        return RunRecover(programPath, session, *db, *flags, *f);
    };
}

}  // namespace korvandel::cli
