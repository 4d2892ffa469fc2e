/*
 * Starts programs with posix_spawnp and waits for them, turning any failure into
 * std::runtime_error. FileActions owns the spawn file actions for the length of one launch:
 * RunQuietly sends the child's stdout to /dev/null, and RunCapturingOutput sends it into a
 * close-on-exec pipe that the parent reads to end of file. Start always runs before Wait, and Wait
 * throws when the child ended by a signal or with a nonzero status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace korvandel::bench {

namespace {

// A capture of more than this is not what any bench child prints; stop reading instead of growing.
constexpr std::size_t kMaxCapture = 1024 * 1024;

// Initialises the spawn file actions on construction and destroys them on destruction; copying is
// deleted so they are destroyed only once.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::string Describe(const std::vector<std::string>& argv) { return argv.empty() ? "(nothing)" : argv.front(); }

pid_t Start(const std::vector<std::string>& argv, FileActions& actions) {
    if (argv.empty()) throw std::runtime_error("no program to run");
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers; they point into the caller's argv, which
    // outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    // posix_spawnp returns the error number instead of setting errno, so rc itself goes to
    // strerror.
    if (rc != 0) throw std::runtime_error("cannot start " + Describe(argv) + ": " + std::strerror(rc));
    return pid;
}

void Wait(pid_t pid, const std::vector<std::string>& argv) {
    int status = 0;
    // A wait interrupted by a signal is retried; any other error throws.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waiting for " + Describe(argv) + ": " + std::strerror(errno));
    }
    if (WIFSIGNALED(status)) {
        throw std::runtime_error(Describe(argv) + " ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(Describe(argv) + " exited with status " + std::to_string(WEXITSTATUS(status)));
    }
}

}  // namespace

void RunQuietly(const std::vector<std::string>& argv) {
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Wait(Start(argv, actions), argv);
}

std::string RunCapturingOutput(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    FileActions actions;
    // dup2 clears close-on-exec on the copy, so only the child's stdout stays open in the child.
    ::posix_spawn_file_actions_adddup2(actions.Get(), pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    try {
        pid = Start(argv, actions);
    } catch (...) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw;
    }
    ::close(pipeFds[1]);
    std::string output;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the limit the loop keeps reading but drops chunks, so the child never blocks on a
        // full pipe; one last append can go up to 4095 bytes past the limit.
        if (output.size() < kMaxCapture) output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // Waiting only after the pipe is drained avoids a child stuck writing to a full pipe while the
    // parent waits.
    Wait(pid, argv);
    return output;
}

}  // namespace korvandel::bench
