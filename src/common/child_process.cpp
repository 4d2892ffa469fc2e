/*
 * Finds programs on PATH, shows a command line for people, and runs a program as a child with its
 * stdout and stderr joined on one pipe. RunChild builds the child's environment, spawns it with
 * stdin from /dev/null, then reads the pipe in polls of at most 500 ms, pumping the UI between
 * them, until the pipe ends or the UI asks to close or terminate. Every path that has started a
 * child reaps it before returning or throwing.
 */
#include "common/child_process.h"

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

#include "common/errors.h"

extern char** environ;

namespace korvandel {

namespace {

bool IsExecutable(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// "PATH=/bin" gives "PATH"; an entry without '=' is its own name.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Closes the descriptor it holds when it goes, whatever way the run ends.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// waitpid is retried while a signal interrupts it.
void Reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH or a name the result is empty.
    if (!path || name.empty()) return {};
    const std::string dirs = path;
    std::size_t start = 0;
    // The <= lets an empty element after a final colon be tried; empty elements mean the current
    // folder, so "/bin::/usr/bin" tries /bin, . and /usr/bin.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsExecutable(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

std::string ShownCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) {
        if (!line.empty()) line += ' ';
        // Arguments with a space, tab or quote, and empty ones, are wrapped in quotes: {"isql",
        // "my db.fdb"} gives isql "my db.fdb".
        line += a.find_first_of(" \t\"") == std::string::npos && !a.empty() ? a : "\"" + a + "\"";
    }
    return line;
}

ChildRun RunChild(UiServices& ui, const ChildRequest& request) {
    if (request.args.empty()) throw KorvandelError("No program to run");
    std::vector<std::string> args = request.args;
    std::vector<std::string> env;
    // An inherited variable is dropped when the request names it; a request entry with '='
    // replaces it, one without '=' only removes it.
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& own : request.environment) replaced = replaced || NameOf(own) == NameOf(*e);
        if (!replaced) env.emplace_back(*e);
    }
    for (const auto& own : request.environment) {
        if (own.find('=') != std::string::npos) env.push_back(own);
    }
    std::vector<char*> argv, envp;
    // argv and envp point into args and env, which must stay alive until posix_spawn has run.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe from leaking into the child except through the dup2 targets, which
    // do not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw KorvandelError("Can not run " + args[0] + ": " + std::strerror(errno));
    Fd readEnd{pipeFds[0]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!request.workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workFolder.c_str());
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must already be a path such as FindInPath
    // returns.
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) throw KorvandelError("Can not run " + args[0] + ": " + std::strerror(rc));

    // Read in steps of at most 500 ms so that the window stays alive while the tool works quietly.
    ChildRun run;
    char chunk[4096];
    for (;;) {
        if (ui.Closing()) {
            ::kill(pid, SIGTERM);
            Reap(pid, nullptr);
            throw SilentAbort();
        }
        if (request.endOnTerminate && ui.TerminateRequested()) {
            ::kill(pid, SIGTERM);
            int status = 0;
            Reap(pid, &status);
            run.terminated = true;
            // A normal exit gives its status; a signal gives 128 plus its number, so SIGTERM (15)
            // gives 143.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return run;
        }
        pollfd ready{readEnd.fd, POLLIN, 0};
        // The 500 ms timeout bounds how long the UI goes without Pump and how late Closing or
        // TerminateRequested is noticed.
        const int polled = ::poll(&ready, 1, 500);
        ui.Pump();
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        if (polled < 0) break;
        const ssize_t n = ::read(readEnd.fd, chunk, sizeof chunk);
        if (n > 0) {
            // A chunk is appended whole while output is below maxOutput, so output can pass it by
            // up to 4095 bytes; later chunks are read and dropped with cut set.
            if (run.output.size() < request.maxOutput) {
                run.output.append(chunk, static_cast<std::size_t>(n));
            } else {
                run.cut = true;
            }
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    Reap(pid, &status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace korvandel
