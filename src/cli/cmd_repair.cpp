// korvandel-cli diagnose / fix / undo: the in-place check and repair of the database file, and taking a
// repair back.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/open_session.h"
#include "common/text_utils.h"
#include "cli/open_database.h"
#include "repair/direct_driver.h"
#include "repair/messages.h"
#include "repair/nbackup.h"
#include "storage/delta_file.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/undo_journal.h"
#include "storage/write_guard.h"

namespace korvandel::cli {

namespace {

// Base of the diagnose and fix JSON reports: the direct-fix log lines and estimates the UI
// services gathered during the run. Callers add their own keys after these, and ordered_json keeps
// insertion order, so "log" and "estimation" always come first.
nlohmann::ordered_json LogJson(const CliUiServices& ui) {
    nlohmann::ordered_json doc;
    doc["log"] = ui.DirectFixLines();
    doc["estimation"] = ui.DirectFixEstimates();
    return doc;
}

// The image alone (no metadata model) of every volume the flags name, read through delta when given;
// nothing is opened when a volume fails, since what follows writes.
std::unique_ptr<TLowestDBStructure> OpenImage(Session& session, const VolumeFlags& flags, const std::string& delta) {
    OpenedVolumes opened = OpenForReading(session, flags);
    if (!opened.failures.empty()) throw KorvandelError(msg::cli::NotEveryVolumeOpened());
    // An empty TimestampCorrection is passed; the delta argument is the file read through, and
    // merge-delta passes an empty one.
    return std::make_unique<TLowestDBStructure>(session.Ctx(), std::move(opened.volumes), TimestampCorrection{}, delta);
}

// Prints nothing, not even the heading, when no estimates were gathered; each estimate is indented
// by two spaces.
void PrintEstimation(const CliUiServices& ui) {
    if (ui.DirectFixEstimates().empty()) return;
    std::printf("%s\n", msg::cli::kEstimationHeading);
    for (const auto& line : ui.DirectFixEstimates()) std::printf("  %s\n", line.c_str());
}

}  // namespace

CommandRunner RegisterDiagnose(CLI::App& app) {
    // The flag is bound by reference when the command is registered and read later when the runner
    // runs, so the bool lives in a shared pointer that both lambdas hold after RegisterDiagnose
    // returns.
    auto showWrongTr = std::make_shared<bool>(false);
    return ModelCommand(app, "diagnose", "Check the file's structure page by page (reads only); exit 1 when errors are found",
                        [showWrongTr](CLI::App& command) {
                            command.add_flag("--show-wrong-tr", *showWrongTr, msg::cli::kShowWrongTrHelp);
                        },
                        [showWrongTr](Session& session, DatabaseSession& db, const VolumeFlags& flags) -> int {
                            // Quiet only in JSON mode, where the report is the one JSON document
                            // printed below.
                            session.Ui().SetDirectFixQuiet(flags.json);
                            // The flag can only turn the option off; without it, hideWrongTr keeps
                            // whatever the session options already hold.
                            if (*showWrongTr) session.Ctx().options.hideWrongTr = false;
                            const DiagnoseResult result = RunDiagnose(db.Image(), db.Model(), session.Ui(), session.Ctx().options);
                            if (flags.json) {
                                auto doc = LogJson(session.Ui());
                                doc["procedures"] = result.procedures;
                                doc["procedures_with_errors"] = result.withErrors;
                                doc["clean"] = result.Clean();
                                std::printf("%s\n", doc.dump(2).c_str());
                            } else {
                                PrintEstimation(session.Ui());
                                std::printf("%s\n", result.Clean() ? msg::cli::kDiagnoseClean
                                                                   : msg::cli::DiagnoseErrors(result.withErrors).c_str());
                            }
                            // The exit status is 1 whenever any procedure found errors, in both
                            // output modes.
                            return result.Clean() ? 0 : 1;
                        });
}

CommandRunner RegisterFix(CLI::App& app) {
    return ModelCommand(app, "fix",
                        "Repair the file in place (header, index roots, transaction inventory, pointer, data and page "
                        "inventory pages, records and blobs the engine would trip on); keeps an undo file; asks unless --yes",
                        [](CLI::App&) {},
                        [](Session& session, DatabaseSession& db, const VolumeFlags& flags) -> int {
                            session.Ui().SetDirectFixQuiet(flags.json);
                            const FixResult result = RunFix(db.Image(), db.Model(), session.Ui(), session.Ctx().options);
                            // What the run wrote is read again by nobody here: the database is closed at once.
                            db.CloseDatabase();
                            // All three must hold: not refused, written without failure, and no
                            // procedure left with errors. A run that wrote its pages but still has
                            // withErrors == 2 exits 1.
                            const bool ok = !result.refused && !result.commitFailed && result.withErrors == 0;
                            if (flags.json) {
                                auto doc = LogJson(session.Ui());
                                doc["refused"] = result.refused;
                                // The "refusal" and "write_error" keys appear only when their flag
                                // is true, so a reader checks "refused" and "write_failed" first.
                                if (result.refused) doc["refusal"] = result.refusal;
                                doc["procedures"] = result.procedures;
                                doc["procedures_with_errors"] = result.withErrors;
                                doc["pages_changed"] = result.pagesChanged;
                                doc["undo_file"] = result.undoFile;
                                doc["write_failed"] = result.commitFailed;
                                if (result.commitFailed) doc["write_error"] = result.commitError;
                                std::printf("%s\n", doc.dump(2).c_str());
                            } else {
                                PrintEstimation(session.Ui());
                                if (result.refused) std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(result.refusal).c_str());
                                if (result.commitFailed) std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(result.commitError).c_str());
                                // The summary is printed after a failed write too, but not after a
                                // refusal, when nothing was repaired.
                                if (!result.refused) std::printf("%s\n", msg::cli::FixSummary(result.pagesChanged, result.undoFile, result.withErrors).c_str());
                            }
                            return ok ? 0 : 1;
                        });
}

CommandRunner RegisterMergeDelta(CLI::App& app) {
    // The flags and the request live in shared pointers because CLI11 binds options to them now
    // and the runner reads them later.
    auto flags = std::make_shared<VolumeFlags>();
    auto request = std::make_shared<MergeRequest>();
    CLI::App* command = app.add_subcommand("merge-delta",
                                           "Merge an nbackup delta into the database: every page its map holds, the newest "
                                           "image of each; keeps an undo file; asks unless --yes");
    AddVolumeFlags(*command, *flags);
    command->add_flag("--any-state", request->anyState, msg::cli::kAnyStateHelp);
    return [flags, request, command](const std::string& programPath) -> int {
        // -1 means this subcommand was not the one on the command line.
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        // The delta is merged, not read through.
        const auto opened = OpenImage(session, *flags, {});
        TLowestDBStructure& image = *opened;
        // A copy, so that filling in the delta path leaves the shared request as parsed.
        MergeRequest r = *request;
        // Without --delta, the delta path is derived by DefaultDeltaPath from the name of the
        // first volume.
        r.delta = flags->delta.empty() ? DefaultDeltaPath(image.FirstFileName()) : flags->delta;
        MergeResult result;
        try {
            result = MergeDelta(image, session.Ui(), session.Log(), r);
        } catch (const KorvandelError& e) {
            // DeltaError and WriteRefused are rethrown unchanged; the bare throw keeps their
            // dynamic type. Every other KorvandelError is replaced by one whose message ends with
            // the --any-state hint.
            if (dynamic_cast<const DeltaError*>(&e) || dynamic_cast<const WriteRefused*>(&e)) throw;
            throw KorvandelError(std::string(e.what()) + msg::cli::kAnyStateHint);
        }
        if (flags->json) {
            nlohmann::ordered_json doc;
            doc["delta"] = r.delta;
            doc["entries"] = result.entries;
            doc["pages_changed"] = result.pagesChanged;
            doc["blank_pages_added"] = result.gapPages;
            doc["missing_pages"] = result.missing;
            doc["undo_file"] = result.undoFile;
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            std::printf("%s\n%s\n", msg::CopiedPagesLine(result.entries).c_str(),
                        msg::cli::FixSummary(result.pagesChanged, result.undoFile, 0).c_str());
            std::string done = msg::kMergeDone;
            std::replace(done.begin(), done.end(), '\r', '\n');  // the message box's line break
            std::printf("%s\n", done.c_str());
        }
        // Once MergeDelta returns, the status is 0; its failures leave as exceptions.
        return 0;
    };
}

CommandRunner RegisterFixupHeader(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    CLI::App* command = app.add_subcommand("fixup-header",
                                           "Set the header's nbackup state to Normal (after a merge); keeps an undo file; "
                                           "asks unless --yes");
    AddVolumeFlags(*command, *flags);
    return [flags, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        // Unlike merge-delta, fixup-header reads the image through the delta when --delta is
        // given.
        const auto opened = OpenImage(session, *flags, flags->delta);
        TLowestDBStructure& image = *opened;
        const FixupResult result = FixupHeader(image, session.Ui(), session.Log());
        if (flags->json) {
            nlohmann::ordered_json doc;
            // The state is reported as it was before the fix, by name.
            doc["state_before"] = BackupStateName(result.stateBefore);
            doc["pages_changed"] = result.pagesChanged;
            doc["undo_file"] = result.undoFile;
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            std::printf("%s\n%s\n", msg::kFixupDone, msg::cli::FixSummary(result.pagesChanged, result.undoFile, 0).c_str());
        }
        return 0;
    };
}

CommandRunner RegisterUndo(CLI::App& app) {
    auto flags = std::make_shared<VolumeFlags>();
    auto force = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("undo", "Take the last repair back: restore every page it changed from its undo file; asks unless --yes");
    // Undo declares its own flags instead of AddVolumeFlags; FILE is required and lists the
    // volumes in order.
    command->add_option("FILE", flags->files, "The volumes of one database, in order")->required();
    command->add_flag("--yes", flags->yes, "Answer yes: restore without asking");
    command->add_flag("--force", *force, "Restore even the pages that changed after the repair");
    command->add_flag("--json", flags->json, msg::cli::kJsonFlagHelp);
    command->add_option("--log", flags->logFile, msg::cli::kLogFlagHelp);
    return [flags, force, command](const std::string& programPath) -> int {
        if (!command->parsed()) return -1;
        Session session(programPath, *flags);
        // The plan is made before anything is written, so the question can name the undo file, its
        // entry count and the pages changed since.
        const UndoPlan plan = PlanUndo(flags->files);
        // Nothing here asks interactively: without --yes the run ends with UnansweredChoice
        // carrying the question, and no page is restored.
        if (!flags->yes) throw UnansweredChoice(msg::cli::UnansweredQuestion(msg::cli::UndoQuestion(plan.path, plan.entryCount, plan.changedSince)));
        // With --force, pages that changed after the repair are restored as well.
        const std::size_t restored = ApplyUndo(flags->files, *force);
        // The same message goes to the log and, outside JSON mode, to stdout.
        session.Log().Info(msg::cli::UndoDone(restored, plan.path));
        if (flags->json) {
            nlohmann::ordered_json doc;
            doc["undo_file"] = plan.path;
            doc["pages_restored"] = restored;
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            std::printf("%s\n", msg::cli::UndoDone(restored, plan.path).c_str());
        }
        return 0;
    };
}

}  // namespace korvandel::cli
