#include "kelvanor-desk/bridge/assistant_setup_steps.hpp"

#include <fmt/format.h>

#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::ApplicationError;
using application::ErrorCode;
using Args = std::vector<std::string>;

const std::string server_name(assistant_server_name);

// Claude Code keeps servers per project unless told otherwise; the server serves every folder.
Args scoped(CliClient client, Args arguments) {
    if (client == CliClient::ClaudeCode) {
        arguments.push_back("--scope");
        arguments.push_back("user");
    }
    return arguments;
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether the client reports the server, and the text it reports it with.
std::expected<std::optional<std::string>, ApplicationError> registered(const fs::path& program) {
    auto run = run_assistant_cli(program, {"mcp", "get", server_name});
    if (!run)
        return std::unexpected(run.error());
    if (!run->succeeded())
        return std::nullopt;
    return std::move(run->output);
}

ApplicationError unfinished(CliClient client, std::string_view reason) {
    return ApplicationError::make(
        ErrorCode::unavailable,
        fmt::format("{} did not finish updating Kelvanor: {}. Try Repair or update again.",
                    cli_client_name(client), reason));
}

ApplicationError command_failed(CliClient client, const Args& arguments, const CliRun& run) {
    return ApplicationError::make(
        ErrorCode::unavailable, fmt::format("{} {} ended with status {}.", cli_client_name(client),
                                            arguments.at(1), run.exit_status));
}

std::optional<fs::path> program_for(const CliSetupRequest& request) {
    return request.program ? request.program : find_assistant_cli(request.client);
}

SetupOutcome outcome(SetupOutcomeKind kind, std::string message, fs::path program) {
    return {
        .kind = kind, .message = std::move(message), .program = std::move(program), .error = {}};
}

}  // namespace

SetupOutcome SetupOutcome::failed(ApplicationError error, std::optional<fs::path> program) {
    return {.kind = SetupOutcomeKind::Failed,
            .message = error.message,
            .program = std::move(program),
            .error = std::move(error)};
}

SetupOutcome missing_cli_outcome(CliClient client, bool remove) {
    const std::string_view name = cli_client_name(client);
    if (remove)
        return {.kind = SetupOutcomeKind::NothingToRemove,
                .message = fmt::format("{} isn't installed, so there was nothing to remove.", name),
                .program = std::nullopt,
                .error = {}};
    return {.kind = SetupOutcomeKind::NeedsUser,
            .message = fmt::format("Install or update {}, then try again.", name),
            .program = std::nullopt,
            .error = {}};
}

Args mcp_add_arguments(CliClient client, const fs::path& server, const fs::path& application) {
    Args arguments = scoped(client, {"mcp", "add"});
    arguments.insert(arguments.end(),
                     {server_name, "--", server.string(), "--application", application.string()});
    return arguments;
}

SetupOutcome install_cli_server(const CliSetupRequest& request) {
    const fs::path server = request.installation_folder / platform::mcp_server_file_name();
    const fs::path worker = request.installation_folder / platform::analysis_worker_file_name();
    if (!is_file(server) || !is_file(worker))
        return SetupOutcome::failed(
            ApplicationError::make(ErrorCode::unavailable, missing_companions_message));
    const auto program = program_for(request);
    if (!program)
        return missing_cli_outcome(request.client, false);
    auto before = registered(*program);
    if (!before)
        return SetupOutcome::failed(before.error(), program);
    if (*before) {
        const Args remove = scoped(request.client, {"mcp", "remove", server_name});
        auto removed = run_assistant_cli(*program, remove);
        if (!removed)
            return SetupOutcome::failed(removed.error(), program);
        if (!removed->succeeded())
            return SetupOutcome::failed(command_failed(request.client, remove, *removed), program);
    }
    const Args add = mcp_add_arguments(request.client, server, request.application);
    auto added = run_assistant_cli(*program, add);
    if (!added)
        return SetupOutcome::failed(added.error(), program);
    if (!added->succeeded())
        return SetupOutcome::failed(command_failed(request.client, add, *added), program);
    auto after = registered(*program);
    if (!after)
        return SetupOutcome::failed(after.error(), program);
    if (!*after)
        return SetupOutcome::failed(unfinished(request.client, "the server is not registered"),
                                    program);
    if ((*after)->find(server.string()) == std::string::npos)
        return SetupOutcome::failed(
            unfinished(
                request.client,
                fmt::format("{} still differs from this Kelvanor installation", server.string())),
            program);
    return outcome(SetupOutcomeKind::Done,
                   request.client == CliClient::ClaudeCode
                       ? "Start a new Claude Code session to use Kelvanor."
                       : "Start a new Codex session to use Kelvanor.",
                   *program);
}

SetupOutcome remove_cli_server(const CliSetupRequest& request) {
    const std::string_view name = cli_client_name(request.client);
    const auto program = program_for(request);
    if (!program)
        return missing_cli_outcome(request.client, true);
    auto before = registered(*program);
    if (!before)
        return SetupOutcome::failed(before.error(), program);
    if (!*before)
        return outcome(SetupOutcomeKind::NothingToRemove,
                       fmt::format("There was nothing to remove from {}.", name), *program);
    const Args remove = scoped(request.client, {"mcp", "remove", server_name});
    auto removed = run_assistant_cli(*program, remove);
    if (!removed)
        return SetupOutcome::failed(removed.error(), program);
    auto after = registered(*program);
    if (!after)
        return SetupOutcome::failed(after.error(), program);
    if (*after)
        return SetupOutcome::failed(
            ApplicationError::make(ErrorCode::unavailable,
                                   fmt::format("{} still lists Kelvanor. Use Retry.", name)),
            program);
    return outcome(SetupOutcomeKind::Done,
                   request.client == CliClient::ClaudeCode
                       ? "Start a new Claude Code session to finish removing the connection."
                       : "Start a new Codex session to finish removing the connection.",
                   *program);
}

}  // namespace kelvanor::desk
