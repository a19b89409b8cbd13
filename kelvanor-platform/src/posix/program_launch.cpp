/*
 * Finds programs and starts them detached from the caller. Paths come from the running
 * executable's folder or from a walk along PATH. A launch forks twice: the middle process opens a
 * new session, forks again and exits, so the caller can reap it at once and the program is not the
 * caller's child. A close-on-exec pipe brings back the error number when the second fork or the
 * exec fails.
 */
#include "kelvanor-platform/program_launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kelvanor::platform {

std::expected<std::filesystem::path, OsError> running_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    return path;
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem);
}

// Only a bare name is looked up. A name with a folder part is returned as it came, without a check
// that it exists or can be run.
std::optional<std::filesystem::path> find_program_on_search_path(
    const std::filesystem::path& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.has_parent_path()) {
        return name;
    }
    const char* search = std::getenv("PATH");
    std::string_view folders = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        // With "/a:/b" the first pass takes "/a" and cuts three characters; the second finds no
        // colon, so substr takes all of "/b" and the loop ends after it.
        auto colon = folders.find(':');
        auto folder = folders.substr(0, colon);
        // An empty or relative entry would name a program in whatever folder we happen to be
        // in, which another user may have placed there: only absolute folders are searched.
        if (!folder.empty() && folder.front() == '/') {
            auto candidate = std::filesystem::path(folder) / name;
            std::error_code error;
            // The file type is tested as well because access also grants X_OK on a folder that may
            // be entered.
            if (std::filesystem::is_regular_file(candidate, error) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

std::string_view desktop_program_file_name() {
    return "kelvanor_desk";
}

std::string_view analysis_worker_file_name() {
    return "kelvanor_analysis";
}

std::string_view mcp_server_file_name() {
    return "kelvanor_mcp";
}

std::expected<std::filesystem::path, OsError> analysis_worker_program_path() {
    auto running = running_executable_path();
    if (!running) {
        return std::unexpected(running.error());
    }
    // Only the path is formed here; whether the worker exists shows when it is started.
    return running->parent_path() / analysis_worker_file_name();
}

namespace {

// Runs in the intermediate child: only async-signal-safe calls. The grandchild
// execs the program; an exec failure is reported through the pipe.
[[noreturn]] void launch_grandchild(const char* path, char* const argv[], int report_fd) {
    ::setsid();
    // The middle process leads the new session and its child does not, so the program cannot gain
    // a controlling terminal just by opening one.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        const int error = errno;
        [[maybe_unused]] auto ignored = ::write(report_fd, &error, sizeof error);
        ::_exit(1);
    }
    if (grandchild > 0) {
        ::_exit(0);
    }
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        // If the caller ran with a standard stream closed, open may have returned 0, 1 or 2; that
        // descriptor is now one of the program's streams and must stay open.
        if (null_fd > STDERR_FILENO) {
            ::close(null_fd);
        }
    }
    ::execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] auto ignored = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::expected<void, OsError> start_detached_program(const std::filesystem::path& program) {
    return start_detached_program(program, {});
}

// Returns once the exec has succeeded or failed, without waiting for the program to end. The
// program gets its own path as argv[0], followed by the arguments.
std::expected<void, OsError> start_detached_program(const std::filesystem::path& program,
                                                    std::span<const std::string> arguments) {
    const std::string path = program.string();
    // Built before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    // argv only borrows these characters, so the path and the arguments must stay unchanged until
    // the fork has copied them.
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int report[2];
    // Close-on-exec matters here: without it the program would inherit the write end and the read
    // below would block for as long as it runs.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::unexpected(last_os_error());
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const auto error = last_os_error();
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(error);
    }
    if (child == 0) {
        ::close(report[0]);
        launch_grandchild(path.c_str(), argv.data(), report[1]);
    }
    ::close(report[1]);
    int status = 0;
    // The middle process exits right after its own fork, so this wait is short; it also keeps a
    // zombie from being left behind.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The write end closes at a successful exec, so the read sees no bytes then.
    int exec_error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int is an errno from the middle process or the grandchild; end of file, with got at
    // 0, counts as a successful start.
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        return std::unexpected(os_error(exec_error));
    }
    return {};
}

}  // namespace kelvanor::platform
