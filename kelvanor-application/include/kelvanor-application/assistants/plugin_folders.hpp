#pragma once

// The local marketplace folders the assistant command-line clients install
// the plugin from, under the user's local application data: one root per
// client family holding the marketplace document and `plugins/kelvanor/`
// with every file of the plugin bundle, and a stable per-user copy of the MCP
// server that launchers point at, so an installed plugin keeps working while
// the program itself is replaced by an update. Every file is written only
// when its bytes change, through a temporary file renamed over it: a client
// never reads half a file, and an unchanged installation is left untouched.
// All calls block on the file system; a file-system failure is unavailable
// with the system's text.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/assistants/plugin_bundle.hpp"

namespace kelvanor::application {

// The launcher file read back by a refresh is at most this long.
inline constexpr std::size_t plugin_launcher_limit_bytes = 65'536;

// `<local application data>/Kelvanor/runtime` and `.../Kelvanor/assistants`;
// none without a local application data folder. Neither is created here.
std::optional<std::filesystem::path> assistant_runtime_folder();
std::optional<std::filesystem::path> assistant_plugins_folder();

// The name of the folder holding the program's `current` folder (an
// installation laid out as `<name>/current/<program>`), else none.
std::optional<std::string> installation_folder_name(const std::filesystem::path& application);

// Writes the bytes unless the file already holds them: parent folders made,
// a temporary file beside the target renamed over it (deleted again when the
// rename fails, so the old file stays as it was).
std::expected<void, ApplicationError> write_if_changed(const std::filesystem::path& path,
                                                       std::string_view contents);

// The MCP server launchers are to start: outside an installed layout the
// server beside the program; otherwise a copy under the runtime folder, kept
// equal to it (a copy a client is running is moved aside as
// `<name>.<uuid>.old` first, and old copies are deleted when they can be).
std::expected<std::filesystem::path, ApplicationError> stable_mcp_server_copy(
    const std::filesystem::path& application, const std::filesystem::path& runtime_folder);

// Writes the plugin folder and the client's marketplace document under
// `root` and gives back the bundle written, the files the client's installed
// copy must equal. Files of the folder that are not in the bundle are left in
// place.
std::expected<std::vector<PluginFile>, ApplicationError> write_assistant_plugins(
    const std::filesystem::path& root, PluginClient client,
    const std::filesystem::path& mcp_executable, const std::filesystem::path& application,
    Json capabilities);

// After an installation or update: rewrites a plugin folder whose launcher
// still starts this installation's MCP server for this program (true), and
// leaves any other folder, or a root without a launcher, alone (false). A
// launcher file over 64 KiB is limit_exceeded "The generated client launcher
// is too large.".
std::expected<bool, ApplicationError> refresh_assistant_plugins(
    const std::filesystem::path& root, PluginClient client,
    const std::filesystem::path& application, const std::filesystem::path& runtime_folder);

}  // namespace kelvanor::application
