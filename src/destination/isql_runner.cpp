#include "isql_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "destination/messages.h"

extern char** environ;

namespace korvandel::fb {

namespace {
// What a script may print before the rest is dropped: a select of a whole table must not exhaust memory.
constexpr std::size_t kMaxOutput = 16u << 20;

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string InPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// How the argument shows in a logged command line.
std::string Shown(const std::string& arg) {
    return arg.find_first_of(" \t\"") == std::string::npos ? arg : "\"" + arg + "\"";
}
}  // namespace

std::string FindIsql(const std::string& configured) {
    if (IsFile(configured)) return configured;
    for (const char* name : {"isql-fb", "isql"}) {
        if (std::string found = InPath(name); !found.empty()) return found;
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
    std::vector<std::string> args = {tool, "-u", p.user, "-s", std::to_string(p.dialect), "-ch", p.charset, "-i", script,
                                      database};
    for (const auto& a : args) {
        if (!run.commandLine.empty()) run.commandLine += ' ';
        run.commandLine += Shown(a);
    }

    // The child's environment: ours, with the password where isql looks for it.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "ISC_PASSWORD=", 13) != 0) env.emplace_back(*e);
    }
    if (!p.password.empty()) env.push_back("ISC_PASSWORD=" + p.password);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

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

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw ClientError(std::string("Can not run isql: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string folder = std::filesystem::path(tool).parent_path().string();
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw ClientError("Can not run " + tool + ": " + std::strerror(rc));
    }
    // Read in steps of at most 500 ms so that the window stays alive while isql works quietly; a program
    // that is closing ends the child and abandons the run.
    char chunk[4096];
    bool cut = false;
    for (;;) {
        if (context.ui.Closing()) {
            ::kill(pid, SIGTERM);
            ::close(pipeFds[0]);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            throw SilentAbort();
        }
        pollfd ready{pipeFds[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, 500);
        context.ui.Pump();
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        if (polled < 0) break;
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n > 0) {
            if (run.output.size() < kMaxOutput) {
                run.output.append(chunk, static_cast<std::size_t>(n));
            } else {
                cut = true;
            }
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    if (cut) run.output += msg::kIsqlOutputCut;
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run.exitCode != 0) {
        run.result = -1;
        context.log.Error(msg::IsqlFailed(run.exitCode, run.commandLine));
    } else {
        run.result = 1;
    }
    return run;
}

}  // namespace korvandel::fb
