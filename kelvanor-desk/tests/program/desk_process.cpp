/*
 * Starts a program as a child process under a home of its own and lets a test signal it, wait for
 * its end and read its logs. The home's folders and variables are set up in the test process
 * itself, and the child inherits them through fork and execv. Waiting records that the child was
 * reaped, which the destructor consults before it kills anything.
 */
#include "program/desk_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvanor::desk::testing {

void DeskHome::prepare() const {
    for (const auto& folder : {runtime(), data(), state(), temporary(), persistence()}) {
        std::filesystem::create_directories(folder);
    }
    // The XDG rules want the runtime folder open to its owner alone; it has to exist before its
    // permissions can be set.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    ::setenv("XDG_STATE_HOME", state().c_str(), 1);
    ::setenv("TMPDIR", temporary().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A log folder that cannot be opened gives an empty string instead of an exception.
std::string DeskHome::all_logs() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs(), error)) {
        files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting by path makes the text repeatable.
    std::sort(files.begin(), files.end());
    std::ostringstream text;
    for (const auto& file : files) {
        std::ifstream in(file);
        text << in.rdbuf();
    }
    return text.str();
}

DeskProcess::DeskProcess(const DeskHome& home, std::vector<std::string> arguments,
                         const std::filesystem::path& standard_error, std::optional<mode_t> umask,
                         const std::filesystem::path& program) {
    home.prepare();
    std::vector<std::string> argv_text = {program.empty() ? KELVANOR_DESK_PROGRAM
                                                          : program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // These pointers lead into argv_text, which must not change until execv has read them; execv
    // also needs the closing null.
    std::vector<char*> argv;
    for (auto& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Set before the file below is opened, so it also masks that file's 0600 mode.
        if (umask) {
            ::umask(*umask);
        }
        if (!standard_error.empty()) {
            const int fd = ::open(standard_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
                ::_exit(126);
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

// A child already reaped is left alone, because the system may have given its pid to another
// process. Otherwise the blocking waitpid after the kill keeps a zombie from staying behind.
DeskProcess::~DeskProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void DeskProcess::signal(int number) const {
    ::kill(pid_, number);
}

// Gives the exit code, or 128 plus the signal number, so a child ended by SIGTERM (15) gives 143.
// A limit of 0 checks once and returns nullopt if the child still runs.
std::optional<int> DeskProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Probes at least once, even with a zero limit. The limit is checked only between probes, so a
// slow probe can overrun it and still succeed.
bool eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!probe()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kelvanor::desk::testing
