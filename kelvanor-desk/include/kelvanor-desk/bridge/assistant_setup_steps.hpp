#pragma once
// Connecting this installation to an assistant command-line client, and taking it out again,
// through the client's own plugin commands: the plugin folder and its marketplace are written
// under the client's folder, the client registers the marketplace and installs the plugin
// `kelvanor@kelvanor` (its MCP server launcher and its skills), and the installed copy is
// checked against the files written. Both runs are blocking and belong on a background thread.

#include <filesystem>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/assistants/plugin_bundle.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk/bridge/assistant_cli.hpp"

namespace kelvanor::desk {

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
    // The client's own folder: the root of its marketplace and plugin folder.
    std::filesystem::path client_folder;
    // Where a copy of the MCP server is kept that outlives updates of the program; without one
    // the server beside the program is used.
    std::optional<std::filesystem::path> runtime_folder;
    // The client program to run; found on the PATH when none is given.
    std::optional<std::filesystem::path> program;
};

application::PluginClient plugin_client(CliClient client);

// The first candidate program of the client that answers its plugin install help.
std::optional<std::filesystem::path> find_cli_program(CliClient client);

// What the user is told when the client has no usable program.
SetupOutcome missing_cli_outcome(CliClient client, bool remove);

// The capability listing this installation's running program answers with over its endpoint;
// null when it does not answer (the plugin is written without one then).
application::Json own_capability_listing(const std::filesystem::path& installation_folder);

// Writes the plugin and its marketplace, registers the marketplace with the client, installs
// the plugin afresh and checks the installed copy.
SetupOutcome install_cli_plugin(const CliSetupRequest& request,
                                const application::Json& capabilities);
// Uninstalls the plugin and checks that the client no longer lists it.
SetupOutcome remove_cli_plugin(const CliSetupRequest& request);

}  // namespace kelvanor::desk
