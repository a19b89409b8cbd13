#pragma once
// The assistant clients' own command-line programs, through which the MCP server is registered
// with them: finding a usable program and running one command of it. A program is only ever
// found in an absolute folder (see assistant_executable_candidates) and run with its arguments
// as separate words, never through a shell.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::desk {

enum class CliClient { ClaudeCode, Codex };

// "Claude Code" or "Codex".
std::string_view cli_client_name(CliClient client);
// The program's command name: "claude" or "codex".
std::string_view cli_client_command(CliClient client);

inline constexpr std::chrono::seconds assistant_cli_timeout{45};
inline constexpr std::string_view assistant_cli_timeout_message =
    "Client setup timed out. Its process was stopped; retry when the client is ready.";

struct CliRun {
    int exit_status = 0;  // the program's exit code; 128 + n for a signal n
    std::string output;   // its standard output
    bool succeeded() const { return exit_status == 0; }
};

// Runs the program with the arguments, its standard input closed, and collects its standard
// output. A program still running at the deadline is killed and the run fails with the
// time-out message; one that cannot be started fails with the system's error.
std::expected<CliRun, application::ApplicationError> run_assistant_cli(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds timeout = assistant_cli_timeout);

// The first candidate program of the client that answers `mcp add --help` with success.
std::optional<std::filesystem::path> find_assistant_cli(CliClient client);

}  // namespace kelvanor::desk
