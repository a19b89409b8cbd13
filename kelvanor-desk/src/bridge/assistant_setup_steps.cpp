/*
 * Installs or removes an assistant plugin through the client's command-line program and folds
 * every result into a SetupOutcome. An install checks the companion programs, writes the plugin
 * files, finds the client's program and only then hands it the files. A removal needs nothing but
 * the client's program. The capability listing that an install takes as a parameter can be fetched
 * separately, over the local socket whose name is derived from the installation folder.
 */
#include "kelvanor-desk/bridge/assistant_setup_steps.hpp"

#include "kelvanor-application/assistants/client_commands.hpp"
#include "kelvanor-application/assistants/plugin_folders.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The error_code overload answers false for a missing or unreadable path instead of throwing.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A program named in the request wins; the search runs only without one, and an empty result means
// the client was not found.
std::optional<fs::path> program_for(const CliSetupRequest& request) {
    return request.program ? request.program : find_cli_program(request.client);
}

SetupOutcome outcome(SetupOutcomeKind kind, std::string message, fs::path program) {
    return {
        .kind = kind, .message = std::move(message), .program = std::move(program), .error = {}};
}

// The server the plugin's launcher starts: a copy that outlives updates where there is a
// runtime folder, else the one beside the program.
std::expected<fs::path, ApplicationError> chosen_server(const CliSetupRequest& request) {
    // Only making the copy can fail here. The path returned below is not checked, since
    // install_cli_plugin has already looked for that file.
    if (request.runtime_folder)
        return application::stable_mcp_server_copy(request.application, *request.runtime_folder);
    return request.installation_folder / platform::mcp_server_file_name();
}

// The plugin files the client is to install, written under the client's folder.
std::expected<std::vector<application::PluginFile>, ApplicationError> written_plugin(
    const CliSetupRequest& request, const Json& capabilities) {
    auto server = chosen_server(request);
    // A failed copy ends the install before any plugin file is written.
    if (!server)
        return std::unexpected(server.error());
    return application::write_assistant_plugins(request.client_folder,
                                                plugin_client(request.client), *server,
                                                request.application, capabilities);
}

}  // namespace

// The initializers run in the order written, so the message is copied out of the error before the
// error is moved away.
SetupOutcome SetupOutcome::failed(ApplicationError error, std::optional<fs::path> program) {
    return {.kind = SetupOutcomeKind::Failed,
            .message = error.message,
            .program = std::move(program),
            .error = std::move(error)};
}

// Every value other than ClaudeCode maps to ChatGpt, so a client added to CliClient needs its own
// case here.
application::PluginClient plugin_client(CliClient client) {
    return client == CliClient::ClaudeCode ? application::PluginClient::Claude
                                           : application::PluginClient::ChatGpt;
}

std::optional<fs::path> find_cli_program(CliClient client) {
    return application::find_client_executable(plugin_client(client));
}

// A missing client is not a failure: a removal then has nothing to remove, while an install waits
// for the user. The error stays empty in both cases.
SetupOutcome missing_cli_outcome(CliClient client, bool remove) {
    return {.kind = remove ? SetupOutcomeKind::NothingToRemove : SetupOutcomeKind::NeedsUser,
            .message = application::missing_client_message(plugin_client(client), remove),
            .program = std::nullopt,
            .error = {}};
}

// Answers JSON null when the endpoint has no name, the connection fails or the call fails, so the
// caller cannot tell these apart.
Json own_capability_listing(const fs::path& installation_folder) {
    const auto endpoint = application::ipc_endpoint_name(installation_folder);
    if (!endpoint)
        return nullptr;
    const auto fd = platform::connect_local_socket(*endpoint, application::connect_deadline);
    if (!fd)
        return nullptr;
    auto listing = application::ipc_call_blocking(*fd, application::Uuid::random_v4(),
                                                  "capabilities.list", Json::object());
    return listing ? std::move(*listing) : Json(nullptr);
}

SetupOutcome install_cli_plugin(const CliSetupRequest& request, const Json& capabilities) {
    const fs::path server = request.installation_folder / platform::mcp_server_file_name();
    const fs::path worker = request.installation_folder / platform::analysis_worker_file_name();
    // Both companions must lie in the installation folder, even when the plugin will start the
    // copy in the runtime folder. Checking first means a failure here leaves nothing written.
    if (!is_file(server) || !is_file(worker))
        return SetupOutcome::failed(
            ApplicationError::make(ErrorCode::unavailable, missing_companions_message));
    // The files are written before the client is looked for, so they stay in the client's folder
    // even when the outcome is that the client is missing.
    auto files = written_plugin(request, capabilities);
    if (!files)
        return SetupOutcome::failed(files.error());
    const auto program = program_for(request);
    if (!program)
        return missing_cli_outcome(request.client, false);
    auto installed = application::install_client_plugin(plugin_client(request.client), *program,
                                                        request.client_folder, *files);
    if (!installed)
        return SetupOutcome::failed(installed.error(), program);
    // An install that succeeded can still leave a step to the user, which is reported as NeedsUser
    // rather than Done.
    return outcome(installed->needs_action ? SetupOutcomeKind::NeedsUser : SetupOutcomeKind::Done,
                   installed->message, *program);
}

SetupOutcome remove_cli_plugin(const CliSetupRequest& request) {
    const auto program = program_for(request);
    if (!program)
        return missing_cli_outcome(request.client, true);
    auto removed = application::remove_client_plugin(plugin_client(request.client), *program);
    if (!removed)
        return SetupOutcome::failed(removed.error(), program);
    switch (removed->status) {
        case application::RemovalStatus::Removed:
            return outcome(SetupOutcomeKind::Done, removed->message, *program);
        case application::RemovalStatus::ActionRequired:
            return outcome(SetupOutcomeKind::NeedsUser, removed->message, *program);
        // Leaves the switch for the shared return below, which keeps the message the removal gave.
        case application::RemovalStatus::NothingToRemove:
            break;
    }
    return outcome(SetupOutcomeKind::NothingToRemove, removed->message, *program);
}

}  // namespace kelvanor::desk
