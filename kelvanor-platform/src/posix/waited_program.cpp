/*
 * Runs a program to its end with its standard streams on /dev/null and returns the raw wait
 * status, which exited_cleanly then judges.
 */
#include "waited_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "kelvanor-platform/program_launch.hpp"

extern char** environ;

namespace kelvanor::platform {

std::expected<int, OsError> run_and_wait(const std::string& program,
                                         const std::vector<std::string>& arguments) {
    // Only the absolute folders of PATH are searched, never the current folder.
    const auto found = find_program_on_search_path(program);
    if (!found)
        return std::unexpected(os_error(ENOENT));
    const std::string resolved = found->string();
    // The program sees the name it was asked for as argv[0], while the resolved path is what gets
    // started. The strings are only borrowed and outlive the spawn.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int started =
        ::posix_spawn(&child, resolved.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, so errno is not consulted.
    if (started != 0)
        return std::unexpected(os_error(started));
    int status = 0;
    // A signal handler may interrupt the wait; trying again keeps the child from being left
    // unreaped.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::unexpected(last_os_error());
    return status;
}

bool exited_cleanly(const std::expected<int, OsError>& status) {
    // WIFEXITED comes first because the exit code means nothing for a program ended by a signal. A
    // failed start counts as not clean too.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace kelvanor::platform
