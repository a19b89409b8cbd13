#pragma once

// The files of the plugin an assistant command-line client installs from a
// local marketplace folder, for one client family: the skills and their
// references, the plugin manifest, the launcher entry that starts the MCP
// server, the capability listing and a package record stamped with a digest
// of the whole. Nothing is written here; the same list also serves as the
// expected content when an installed copy is checked. A pure function of its
// inputs: equal inputs give equal bytes and an equal package version.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

enum class PluginClient : std::uint8_t {
    Claude,   // the Claude Code command-line client
    ChatGpt,  // the Codex command-line client, whose plugins the ChatGPT desktop client uses too
};

// "claude" or "chatgpt": the name in the package record and of the client's root folder.
std::string_view plugin_client_name(PluginClient client);

struct PluginFile {
    std::string path;  // relative to the plugin folder, with forward slashes
    std::string contents;
};

// The plugin is addressed as plugin name @ marketplace name by both clients.
inline constexpr std::string_view plugin_name = "kelvanor";
inline constexpr std::string_view plugin_marketplace_name = "kelvanor";
inline constexpr std::string_view plugin_id = "kelvanor@kelvanor";
inline constexpr std::string_view package_record_path = "kelvanor-package.json";

// The files in their fixed order. `mcp_executable` and `application` must be
// absolute, else invalid_arguments "Client launchers require absolute
// executable paths."; `capabilities` is written as the capability listing.
// Every manifest's "version" and the package record's "package_version" are
// the program version, "+" and the first 32 hexadecimal digits of the SHA-256
// over the files before stamping.
std::expected<std::vector<PluginFile>, ApplicationError> assistant_plugin_files(
    PluginClient client, const std::filesystem::path& mcp_executable,
    const std::filesystem::path& application, Json capabilities);

// Whether a relative path, compared component by component, is the package
// record's own name.
bool is_package_manifest_path(const std::filesystem::path& path);

}  // namespace kelvanor::application
