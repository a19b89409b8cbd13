#pragma once

// The dialogue with the assistant command-line clients (Claude Code and
// Codex) that installs the plugin `kelvanor@kelvanor` from the local
// marketplace folder and removes it again, each step a run of the client's
// own `plugin` commands as a child process. Every call blocks its thread for
// as long as the clients take (up to 45 s a command): run them off the UI.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/assistants/plugin_bundle.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

struct ClientCommandLimits {
    std::chrono::milliseconds deadline{45'000};
    std::size_t stream_limit_bytes = 4'194'304;  // each of standard output and error
};

// "Claude Code" or "Codex", and the command name its executables carry.
std::string_view client_display_name(PluginClient client);
std::string_view client_command_name(PluginClient client);

// Runs one client command and gives its standard output. Refusals, in order:
// the program does not start, unavailable with the system's text; the
// deadline passes, busy (250 ms) "Client setup timed out. Its process was
// stopped; retry when the client is ready." (the child is killed); reading
// standard output, then standard error, fails, unavailable with the system's
// text; a stream over the limit, limit_exceeded "The client returned
// excessive setup output."; waiting for the exit fails, unavailable with the
// system's text; an exit code other than 0, unavailable "Client setup failed:
// {text}" with the first 2048 characters of standard error (or of standard
// output when it is empty); output that is not UTF-8, unavailable.
std::expected<std::string, ApplicationError> run_client_command(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const ClientCommandLimits& limits = {});

// The first of the client's candidate executables whose help for the install
// command answers; none when no candidate does.
std::optional<std::filesystem::path> find_client_executable(PluginClient client);

// The client's plugin listing as JSON.
std::expected<Json, ApplicationError> list_client_plugins(const std::filesystem::path& program);

// The arguments that remove the plugin from the client.
std::vector<std::string> plugin_removal_arguments(PluginClient client);

// Whether a listing holds an installed `kelvanor@kelvanor`: an array when any
// element does, an object with an `installed` array as that array, any other
// object as one entry whose `pluginId` (else `id`) is the plugin's and whose
// `installed` is not false.
bool plugin_is_listed(const Json& listing);

// Depth first: the first object whose `name` is `wanted`, or the value under
// the key `wanted`; none when nothing matches.
const Json* find_named_entry(const Json& value, std::string_view wanted);

// Whether any string anywhere in the value names the path (trailing
// separators aside; names here are case-sensitive, so nothing else is
// folded).
bool json_mentions_path(const Json& value, const std::filesystem::path& path);

// What to tell the user when no client program was found: "{client} isn't
// installed, so there was nothing to remove." when removing, else "Install or
// update {client}, then try again.".
std::string missing_client_message(PluginClient client, bool removing);

enum class RemovalStatus { Removed, ActionRequired, NothingToRemove };

struct RemovalOutcome {
    std::string message;
    RemovalStatus status = RemovalStatus::NothingToRemove;
};

// Removes the plugin through the client's program and checks that it is gone;
// "{client} still lists the Kelvanor plugin. Use Retry." when it is not.
std::expected<RemovalOutcome, ApplicationError> remove_client_plugin(
    PluginClient client, const std::filesystem::path& program);

// The end of an install: what to tell the user, and whether they must act
// first (no client program was found).
struct InstallOutcome {
    std::string message;
    bool needs_action = false;
};

// Registers the marketplace folder (unless the client already has it; a
// different marketplace named kelvanor is conflict "A different marketplace
// is already named kelvanor. Its configuration was preserved."), installs the
// plugin afresh and checks the installed copy against `expected_files`, the
// bundle written into the folder, all through the client's program.
std::expected<InstallOutcome, ApplicationError> install_client_plugin(
    PluginClient client, const std::filesystem::path& program,
    const std::filesystem::path& marketplace_folder, const std::vector<PluginFile>& expected_files);

}  // namespace kelvanor::application
