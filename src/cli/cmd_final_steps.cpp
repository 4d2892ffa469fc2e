// korvandel-cli final-steps: after an in-place repair, the engine's own gfix and gbak validate and mend the
// file, back it up and restore it into a new file, which is validated in turn.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/session.h"
#include "common/text_utils.h"
#include "repair/final_steps.h"
#include "repair/final_steps_texts.h"

namespace korvandel::cli {

namespace {

// Everything the final-steps options bind into is kept in one shared object, so the parser and the
// runner see the same values.
struct FinalStepsFlags {
    VolumeFlags volume;
    FinalStepsRequest request;
    // Only the name of an environment variable is taken, so the password itself never appears on
    // the command line.
    std::string passwordEnv;
    bool replace = false;
};

void PrintSteps(const FinalStepsResult& result) {
    for (std::size_t i = 0; i < result.steps.size(); ++i) {
        const FinalStepResult& s = result.steps[i];
        // A step gets one of three verdicts: not run, ok or FAILED.
        const char* verdict = !s.ran ? "not run" : s.ok ? "ok" : "FAILED";
        std::printf("%zu) %s: %s\n   %s\n", i + 1, s.title.c_str(), verdict, s.commandLine.c_str());
        // The captured output is printed only for a step that ran and failed.
        if (s.ran && !s.ok) std::printf("%s\n", ToUnixLineBreaks(s.output).c_str());
    }
}

}  // namespace

CommandRunner RegisterFinalSteps(CLI::App& app) {
    auto f = std::make_shared<FinalStepsFlags>();
    CLI::App* command = app.add_subcommand(
        "final-steps",
        "After a repair: gfix -v -full and gfix -mend -ig on FILE (which they change in place), gbak -b -g -ig into a "
        "backup beside NEW_FILE, gbak -c into NEW_FILE and gfix -v -full on it; asks unless --yes");
    // FILE is positional and required; it is also the single volume the session is built from.
    command->add_option("FILE", f->request.database, "The repaired database (its first volume)")->required();
    command->add_option("--to", f->request.newFile, "The new database the backup is restored into; must not exist")->required();
    command->add_flag("--yes", f->volume.yes, "Answer yes: run without asking");
    command->add_flag("--replace", f->replace,
                      "At the end, put NEW_FILE in the place of FILE (kept as FILE.damaged) when the engine validates it");
    command->add_option("--gfix", f->request.gfix, "The engine's gfix (default: gfix in PATH)");
    command->add_option("--gbak", f->request.gbak, "The engine's gbak (default: gbak in PATH)");
    command->add_option("--user", f->request.user, "User for a server (the embedded engine needs none)");
    command->add_option("--password-env", f->passwordEnv, "Name of the environment variable that holds the password");
    command->add_flag("--json", f->volume.json, msg::cli::kJsonFlagHelp);
    command->add_option("--log", f->volume.logFile, msg::cli::kLogFlagHelp);
    return [f, command](const std::string& programPath) -> int {
        // The runner returns -1 and does nothing when this subcommand was not the one parsed.
        if (!command->parsed()) return -1;
        // The request is copied, so the password read below is set on the copy and never stored in
        // the shared flags.
        FinalStepsRequest request = f->request;
        if (!f->passwordEnv.empty()) {
            // An unset variable is a usage error; a variable that is set but empty gives an empty
            // password.
            const char* value = std::getenv(f->passwordEnv.c_str());
            if (!value) throw UsageError(msg::cli::PasswordVariableUnset(f->passwordEnv));
            request.password = value;
        }
        // The session is given a volume list holding only FILE.
        f->volume.files = {request.database};
        Session session(programPath, f->volume);
        PlanFinalSteps(request);  // what is refused is refused before the question
        // A "no" returns 1 without running any step.
        if (!session.Ui().Question(msg::FinalStepsMendQuestion(request.database, request.newFile), msg::kFinalStepsTitle)) return 1;
        const FinalStepsResult result = RunFinalSteps(session.Ctx(), request);
        std::string aside;
        // The replacement happens only with --replace and only when the run came out clean.
        if (f->replace && result.clean) {
            // The returned name of the kept damaged file doubles as the flag: an empty string
            // means nothing was replaced.
            aside = ReplaceWithNew(request.database, request.newFile);
            session.Log().Info(msg::FinalStepsReplaced(request.database, aside));
        }
        if (f->volume.json) {
            nlohmann::ordered_json doc;
            doc["database"] = request.database;
            // After a replacement, the new database lives at FILE's path, so that path is reported
            // as new_file.
            doc["new_file"] = aside.empty() ? request.newFile : request.database;
            doc["backup_file"] = result.backupFile;
            // steps is a reference into doc, so each push_back below lands in the document.
            auto& steps = doc["steps"] = nlohmann::ordered_json::array();
            for (const FinalStepResult& s : result.steps) {
                steps.push_back({{"title", s.title}, {"command_line", s.commandLine}, {"ran", s.ran}, {"ok", s.ok},
                                 {"exit_code", s.exitCode}, {"output", s.output}});
            }
            doc["restored"] = result.restored;
            doc["clean"] = result.clean;
            doc["replaced"] = !aside.empty();
            // damaged_kept_as is present in the JSON only when a replacement happened.
            if (!aside.empty()) doc["damaged_kept_as"] = aside;
            std::printf("%s\n", doc.dump(2).c_str());
        } else {
            PrintSteps(result);
            // A failed restore gets only the not-restored message and none of the kept or replaced
            // text.
            std::printf("%s\n", result.restored ? msg::FinalStepsRestored(request.newFile, result.clean).c_str()
                                                : msg::kFinalStepsNotRestored);
            if (result.restored) {
                std::printf("%s\n", ToUnixLineBreaks(aside.empty() ? msg::FinalStepsKept(request.newFile)
                                                                   : msg::FinalStepsReplaced(request.database, aside))
                                        .c_str());
            }
        }
        // The exit code follows clean, not restored: a restore whose new file did not validate
        // still gives 1.
        return result.clean ? 0 : 1;
    };
}

}  // namespace korvandel::cli
