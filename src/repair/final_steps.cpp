/*
 * Plans and runs the engine's gfix and gbak tools as five child processes over a repaired
 * database, and can afterwards swap the restored file into the database's place. PlanFinalSteps
 * checks the paths and locates the tools, and FinalStepsFor builds the argument vectors.
 * RunFinalSteps then executes them in order, recording each exit code and output and stopping
 * after a failed step that does not allow going on. Names for new files come from FreeName, which
 * never picks an existing path.
 */
#include "repair/final_steps.h"

#include <filesystem>
#include <system_error>

#include "common/child_process.h"
#include "common/errors.h"
#include "repair/final_steps_texts.h"

namespace korvandel {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The tool named, or the engine's one in PATH; a name without a folder is looked up in PATH as well.
std::string Tool(const std::string& given, const std::string& name) {
    // A name with a slash, even a relative one such as bin/gfix, must exist as given; only a bare
    // name is searched in PATH, and a miss in either case throws.
    const std::string wanted = given.empty() ? name : given;
    if (wanted.find('/') != std::string::npos) {
        if (Exists(wanted)) return wanted;
    } else if (std::string found = FindInPath(wanted); !found.empty()) {
        return found;
    }
    throw KorvandelError(msg::FinalStepsToolMissing(wanted));
}

std::string Whole(const std::string& path) {
    std::error_code ec;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : whole.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // A new file that does not exist yet cannot be checked by equivalent, so the comparison falls
    // back to the normalised paths.
    if (Exists(a) && Exists(b) && fs::equivalent(a, b, ec)) return true;
    return Whole(a) == Whole(b);
}

// A free name: the wanted one, else "-2", "-3"... before its extension.
std::string FreeName(const fs::path& wanted) {
    if (!Exists(wanted.string())) return wanted.string();
    // Tries -2 up to -9999 in the same folder: if db.fdb is taken this gives db-2.fdb, then
    // db-3.fdb; when all of them are taken it throws.
    for (int n = 2; n < 10000; ++n) {
        fs::path candidate = wanted;
        candidate.replace_filename(wanted.stem().string() + "-" + std::to_string(n) + wanted.extension().string());
        if (!Exists(candidate.string())) return candidate.string();
    }
    throw KorvandelError(msg::FinalStepsNoFreeName(wanted.string()));
}

}  // namespace

std::string DefaultNewDatabase(const std::string& database) {
    const fs::path p(database);
    fs::path result = p;
    result.replace_filename(p.stem().string() + "-restored" + p.extension().string());
    return FreeName(result);
}

std::string BackupBeside(const std::string& newFile) {
    fs::path p(newFile);
    p.replace_extension(".fbk");
    return FreeName(p);
}

// The whole name is the stem here, so db.fdb gives db.fdb.damaged and, when that is taken,
// db.fdb-2.damaged.
std::string AsideName(const std::string& database) { return FreeName(fs::path(database + ".damaged")); }

std::vector<FinalStep> PlanFinalSteps(const FinalStepsRequest& request) {
    if (!Exists(request.database)) throw KorvandelError(msg::FinalStepsNoDatabase(request.database));
    if (request.newFile.empty() || SameFile(request.newFile, request.database)) {
        throw KorvandelError(msg::FinalStepsNewFileIsOriginal(request.newFile));
    }
    if (Exists(request.newFile)) throw KorvandelError(msg::FinalStepsNewFileExists(request.newFile));
    const std::string gfix = Tool(request.gfix, "gfix");
    const std::string gbak = Tool(request.gbak, "gbak");
    return FinalStepsFor(gfix, gbak, request.user, Whole(request.database), Whole(request.newFile));
}

std::vector<FinalStep> FinalStepsFor(const std::string& gfix, const std::string& gbak, const std::string& user,
                                     const std::string& database, const std::string& newFile) {
    // The backup path is derived from the new file. RunFinalSteps finds the backup as the last
    // argument of the third step and the new file as the last argument of the fourth, so the order
    // of the entries below matters.
    const std::string backup = BackupBeside(newFile);
    std::vector<std::string> login;
    if (!user.empty()) login = {"-user", user};
    // Login arguments go right after the tool: with user u, {gfix, -v, ...} becomes {gfix, -user,
    // u, -v, ...}, and with no user nothing is added.
    const auto with = [&login](std::vector<std::string> args) {
        args.insert(args.begin() + 1, login.begin(), login.end());
        return args;
    };
    // As the window's text says: even when gfix fails, the backup is still tried; without a backup there is
    // nothing to restore, and without a restore nothing to validate.
    return {
        {msg::kFinalStepValidate, with({gfix, "-v", "-full", database}), true, true},
        {msg::kFinalStepMend, with({gfix, "-mend", "-ig", database}), false, true},
        {msg::kFinalStepBackup, with({gbak, "-b", "-g", "-ig", database, backup}), false, false},
        {msg::kFinalStepRestore, with({gbak, "-c", backup, newFile}), false, false},
        {msg::kFinalStepCheckNew, with({gfix, "-v", "-full", newFile}), true, false},
    };
}

std::string ShellCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        // Arguments made only of these characters pass unquoted; any other argument, including an
        // empty one, is wrapped in single quotes.
        const bool plain = !a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                             "_-./:=@%+,") == std::string::npos;
        if (plain) {
            line += a;
            continue;
        }
        line += '\'';
        // A single quote cannot appear inside single quotes, so the text closes the quotes, adds
        // an escaped quote and reopens them: it's becomes 'it'\''s'.
        for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

bool ValidationFoundErrors(const std::string& output) {
    return output.find("Summary of validation errors") != std::string::npos;
}

FinalStepsResult RunFinalSteps(Context& context, const FinalStepsRequest& request) {
    const std::vector<FinalStep> steps = PlanFinalSteps(request);
    FinalStepsResult result;
    result.backupFile = steps[2].args.back();
    ChildRequest child;
    child.endOnTerminate = true;
    // A password given goes to the tools in their environment; without one, the user's own ISC_USER and
    // ISC_PASSWORD (if any) reach them unchanged.
    if (!request.password.empty()) child.environment.push_back("ISC_PASSWORD=" + request.password);
    bool stopped = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FinalStep& step = steps[i];
        const int number = static_cast<int>(i) + 1;
        FinalStepResult& r = result.steps.emplace_back();
        r.title = step.title;
        r.commandLine = ShownCommandLine(step.args);
        if (stopped) {
            context.log.Warning(msg::FinalStepSkipped(number));
            continue;
        }
        context.ui.SetStatusText(std::to_string(number) + ") " + step.title);
        context.ui.SetWaitTitle(std::to_string(number) + ") " + step.title);
        context.ui.SetProgress(static_cast<std::int64_t>(i), 0, static_cast<std::int64_t>(steps.size()));
        // Progress is the share of steps begun: i = 2 of five steps gives 40 percent, and it
        // reaches 100 only after the loop.
        context.ui.SetWaitProgress(static_cast<int>(i * 100 / steps.size()));
        context.log.Info(msg::FinalStepStarted(number, step.title, r.commandLine));
        child.args = step.args;
        ChildRun run;
        try {
            run = RunChild(context.ui, child);
        } catch (const SilentAbort&) {
            throw;
        } catch (const KorvandelError& e) {
            run.exitCode = 127;
            run.output = e.what();
        }
        r.ran = true;
        r.exitCode = run.exitCode;
        // A step ended by the user stops every later step, whether or not that step allows going
        // on.
        if (run.terminated) {
            r.output = std::move(run.output);
            context.log.Error(msg::FinalStepTerminated(number));
            stopped = true;
            continue;
        }
        r.output = std::move(run.output);
        if (!r.output.empty()) context.log.Info(msg::FinalStepOutput(number, r.output));
        const bool errorsFound = step.validation && ValidationFoundErrors(r.output);
        // For a validation step a zero exit code is not enough; the error summary in its output
        // also fails it.
        r.ok = run.exitCode == 0 && !errorsFound;
        if (r.ok) {
            context.log.Info(msg::FinalStepPassed(number));
        } else {
            // The message reports found errors only when the tool itself exited with zero;
            // otherwise it gives the exit code.
            context.log.Error(errorsFound && run.exitCode == 0 ? msg::FinalStepFoundErrors(number)
                                                              : msg::FinalStepFailed(number, run.exitCode));
            stopped = !step.goOnAfterFailure;
        }
    }
    context.ui.SetProgress(1, 0, 1);
    context.ui.SetWaitProgress(100);
    // restored needs step 4 to pass and the new file to be present on disk; clean also needs the
    // final validation to pass.
    result.restored = result.steps[3].ok && Exists(steps[3].args.back());
    result.clean = result.restored && result.steps[4].ok;
    context.log.Info(result.restored ? msg::FinalStepsRestored(steps[3].args.back(), result.clean)
                                     : std::string(msg::kFinalStepsNotRestored));
    return result;
}

std::string ReplaceWithNew(const std::string& database, const std::string& newFile) {
    const std::string aside = AsideName(database);
    fs::rename(database, aside);
    std::error_code ec;
    fs::rename(newFile, database, ec);
    if (ec) {
        // Put the damaged file back rather than leave no database under its name.
        std::error_code back;
        fs::rename(aside, database, back);
        throw KorvandelError(msg::FinalStepsNotMoved(newFile, database, ec.message()));
    }
    return aside;
}

}  // namespace korvandel
