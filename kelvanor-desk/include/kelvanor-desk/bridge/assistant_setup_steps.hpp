#pragma once
// Registering this installation's MCP server with an assistant client, and taking it out again,
// through the client's own command-line program ("mcp add", "mcp get", "mcp remove"). The client
// starts the server as `<kelvanor_mcp> --application <kelvanor_desk>` under the name "kelvanor".
// Both runs are blocking and belong on a background thread.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk/bridge/assistant_cli.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view assistant_server_name = "kelvanor";
inline constexpr std::string_view missing_companions_message =
    "This Kelvanor installation is missing its bundled MCP server or analysis worker. Repair the "
    "Kelvanor installation.";

enum class SetupOutcomeKind { Done, NeedsUser, NothingToRemove, Failed };

struct SetupOutcome {
    SetupOutcomeKind kind = SetupOutcomeKind::Done;
    std::string message;
    // The client program that was used; none when no usable program was found.
    std::optional<std::filesystem::path> program;
    std::optional<application::ApplicationError> error;  // for Failed

    static SetupOutcome failed(application::ApplicationError error,
                               std::optional<std::filesystem::path> program = std::nullopt);
};

struct CliSetupRequest {
    CliClient client = CliClient::ClaudeCode;
    // The folder of the running desktop program, which holds the MCP server and the worker.
    std::filesystem::path installation_folder;
    // The desktop program the server starts or attaches to.
    std::filesystem::path application;
    // The client program to run; found on the PATH when none is given.
    std::optional<std::filesystem::path> program;
};

// The arguments after the program that register the server.
std::vector<std::string> mcp_add_arguments(CliClient client, const std::filesystem::path& server,
                                           const std::filesystem::path& application);

// What the user is told when the client has no usable program.
SetupOutcome missing_cli_outcome(CliClient client, bool remove);

// Replaces an earlier registration, then checks that the client reports this installation's
// server.
SetupOutcome install_cli_server(const CliSetupRequest& request);
// Takes the registration out and checks that the client no longer reports it.
SetupOutcome remove_cli_server(const CliSetupRequest& request);

}  // namespace kelvanor::desk
