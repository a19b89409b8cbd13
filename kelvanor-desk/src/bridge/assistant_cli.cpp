#include "kelvanor-desk/bridge/assistant_cli.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelvanor-platform/assistant_locations.hpp"
#include "kelvanor-platform/contained_process.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using Clock = std::chrono::steady_clock;

int exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reads the descriptor to its end; false when the deadline passed first.
bool read_until_end(int fd, std::string& out, Clock::time_point deadline) {
    char buffer[16384];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;
        if (ready < 0)
            return true;  // nothing more can be read
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string_view cli_client_name(CliClient client) {
    return client == CliClient::ClaudeCode ? "Claude Code" : "Codex";
}

std::string_view cli_client_command(CliClient client) {
    return client == CliClient::ClaudeCode ? "claude" : "codex";
}

std::expected<CliRun, ApplicationError> run_assistant_cli(const std::filesystem::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::chrono::milliseconds timeout) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = platform::spawn_contained_process(
        program, argv,
        {.contain = false, .memory_limit_bytes = 0, .nice_increment = 0, .cpus = {}});
    if (!child)
        return std::unexpected(ApplicationError::from_os_error(child.error()));
    ::close(child->release_stdin());
    const int out_fd = child->release_stdout();
    CliRun run;
    const bool ended = read_until_end(out_fd, run.output, Clock::now() + timeout);
    ::close(out_fd);
    if (!ended) {
        child->kill();
        child->wait();
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, assistant_cli_timeout_message));
    }
    run.exit_status = exit_code_of(child->wait());
    return run;
}

std::optional<std::filesystem::path> find_assistant_cli(CliClient client) {
    for (const auto& candidate :
         platform::assistant_executable_candidates(cli_client_command(client))) {
        const auto probe = run_assistant_cli(candidate, {"mcp", "add", "--help"});
        if (probe && probe->succeeded())
            return candidate;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
