#pragma once

// Claude Desktop, which takes Kelvanor as a desktop extension package rather
// than through a command line: where it keeps its settings, how it can be
// started, and whether it recorded Kelvanor's extension as installed. The
// program never edits Claude's files; a removal tells the user how to
// uninstall the extension in Claude.
//
// Linux form: there are no packaged apps to query, so the settings folder is
// "Claude" in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) and a found Claude Desktop has no known way to be started.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/assistants/client_commands.hpp"

namespace kelvanor::application {

inline constexpr std::string_view claude_extension_id = "local.mcpb.kelvanor.kelvanor";
inline constexpr std::size_t claude_extension_list_limit = 16'777'216;

struct PackagedApp {
    std::string app_id;  // "<package family>!Claude"
};
struct Executable {
    std::filesystem::path path;
};
using ClaudeLaunch = std::variant<PackagedApp, Executable>;

struct ClaudeDesktopLocation {
    std::filesystem::path settings_dir;
    std::optional<ClaudeLaunch> launch;
};

struct ClaudeExtensionInstallation {
    std::string version;
    std::string installed_at;
    friend bool operator==(const ClaudeExtensionInstallation&,
                           const ClaudeExtensionInstallation&) = default;
};

// Without a family "<roaming>/Claude"; with one
// "<local>/Packages/<family>/LocalCache/Roaming/Claude", the family starting
// with "Claude_" and holding only ASCII letters, digits and "_", else
// "Windows returned an unsupported Claude installation. Open Claude once, then retry.".
std::expected<std::filesystem::path, std::string> claude_settings_folder(
    const std::filesystem::path& roaming_app_data, const std::filesystem::path& local_app_data,
    const std::optional<std::string>& package_family);

// Absent when no Claude Desktop settings folder exists; unavailable "Cannot
// locate Claude's settings folder." without a configuration folder.
std::expected<std::optional<ClaudeDesktopLocation>, ApplicationError> locate_claude_desktop();

// Claude's record of Kelvanor's extension in "extensions-installations.json";
// absent when the file or the record is missing or not of strings.
// limit_exceeded "Claude's extension list is too large to inspect." above
// 16 MiB; unavailable "Claude's extension list is unreadable. Open Claude,
// then retry." when it is not JSON.
std::expected<std::optional<ClaudeExtensionInstallation>, ApplicationError>
read_claude_extension_installation(const std::filesystem::path& settings_dir);

std::expected<RemovalOutcome, ApplicationError> remove_from_claude_desktop(
    const std::filesystem::path& settings_dir);

}  // namespace kelvanor::application
