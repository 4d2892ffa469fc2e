#include "isql_runner.h"

#include <filesystem>
#include <vector>

#include "common/child_process.h"
#include "common/errors.h"
#include "destination/messages.h"

namespace korvandel::fb {

namespace {
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
}  // namespace

std::string FindIsql(const std::string& configured) {
    if (IsFile(configured)) return configured;
    for (const char* name : {"isql-fb", "isql"}) {
        if (std::string found = FindInPath(name); !found.empty()) return found;
    }
    return {};
}

IsqlRun RunIsql(Context& context, Connection& connection, const std::string& tool, const std::string& scriptPath) {
    IsqlRun run;
    if (!connection.Attached() || !IsFile(scriptPath) || !IsFile(tool)) return run;
    const ConnectParams& p = connection.Params();
    // isql runs in its own folder: relative paths of ours are made whole first.
    std::error_code ec;
    const std::string script = std::filesystem::absolute(scriptPath, ec).string();
    const std::string database = IsFile(p.database) ? std::filesystem::absolute(p.database, ec).string() : p.database;
    ChildRequest child;
    child.args = {tool, "-u", p.user, "-s", std::to_string(p.dialect), "-ch", p.charset, "-i", script, database};
    run.commandLine = ShownCommandLine(child.args);
    // The password goes where isql looks for it, never on the command line; none of ours is passed on.
    child.environment.push_back(p.password.empty() ? std::string("ISC_PASSWORD") : "ISC_PASSWORD=" + p.password);
    child.workFolder = std::filesystem::path(tool).parent_path().string();

    // The engine embedded in this process holds a local database for itself: isql gets it while we are
    // detached, and the connection attaches anew afterwards (which also drops stale metadata).
    connection.Detach();
    struct Reattach {
        Connection& c;
        ~Reattach() {
            try {
                c.Reconnect();
            } catch (const std::exception&) {
                // Left detached; the caller sees it through Attached().
            }
        }
    } reattach{connection};

    ChildRun childRun;
    try {
        childRun = RunChild(context.ui, child);
    } catch (const SilentAbort&) {
        throw;
    } catch (const KorvandelError& e) {
        throw ClientError(e.what());
    }
    run.output = std::move(childRun.output);
    if (childRun.cut) run.output += msg::kIsqlOutputCut;
    run.exitCode = childRun.exitCode;
    if (run.exitCode != 0) {
        run.result = -1;
        context.log.Error(msg::IsqlFailed(run.exitCode, run.commandLine));
    } else {
        run.result = 1;
    }
    return run;
}

}  // namespace korvandel::fb
