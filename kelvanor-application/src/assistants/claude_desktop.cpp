#include "kelvanor-application/assistants/claude_desktop.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

ApplicationError unavailable(std::string message) {
    return ApplicationError::make(ErrorCode::unavailable, std::move(message));
}

bool is_family_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::optional<fs::path> configuration_folder() {
    if (const char* configured = std::getenv("XDG_CONFIG_HOME");
        configured != nullptr && fs::path(configured).is_absolute()) {
        return fs::path(configured);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
        return fs::path(home) / ".config";
    }
    return std::nullopt;
}

const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

}  // namespace

std::expected<fs::path, std::string> claude_settings_folder(
    const fs::path& roaming_app_data, const fs::path& local_app_data,
    const std::optional<std::string>& package_family) {
    if (!package_family) {
        return roaming_app_data / "Claude";
    }
    const std::string& family = *package_family;
    const bool expected_form = family.starts_with("Claude_") &&
                               std::all_of(family.begin(), family.end(), is_family_character);
    if (!expected_form) {
        return std::unexpected(
            "Windows returned an unsupported Claude installation. Open Claude once, then retry.");
    }
    return local_app_data / "Packages" / family / "LocalCache" / "Roaming" / "Claude";
}

std::expected<std::optional<ClaudeDesktopLocation>, ApplicationError> locate_claude_desktop() {
    const auto configuration = configuration_folder();
    if (!configuration) {
        return std::unexpected(unavailable("Cannot locate Claude's settings folder."));
    }
    auto settings = claude_settings_folder(*configuration, *configuration, std::nullopt);
    if (!settings) {
        return std::unexpected(unavailable(settings.error()));
    }
    std::error_code error;
    if (!fs::is_directory(*settings, error)) {
        return std::nullopt;
    }
    return ClaudeDesktopLocation{.settings_dir = std::move(*settings), .launch = std::nullopt};
}

std::expected<std::optional<ClaudeExtensionInstallation>, ApplicationError>
read_claude_extension_installation(const fs::path& settings_dir) {
    const fs::path list = settings_dir / "extensions-installations.json";
    std::ifstream file(list, std::ios::binary);
    if (!file) {
        const int opened = errno;
        std::error_code error;
        if (!fs::exists(list, error) && !error) {
            return std::nullopt;
        }
        return std::unexpected(unavailable(std::strerror(opened)));
    }
    std::string bytes(claude_extension_list_limit + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        return std::unexpected(unavailable(std::strerror(errno)));
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > claude_extension_list_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Claude's extension list is too large to inspect."));
    }
    const Json document = Json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        return std::unexpected(
            unavailable("Claude's extension list is unreadable. Open Claude, then retry."));
    }
    const Json* extensions = member(document, "extensions");
    const Json* entry = extensions ? member(*extensions, claude_extension_id) : nullptr;
    const Json* version = entry ? member(*entry, "version") : nullptr;
    const Json* installed_at = entry ? member(*entry, "installedAt") : nullptr;
    if (!version || !version->is_string() || !installed_at || !installed_at->is_string()) {
        return std::nullopt;
    }
    return ClaudeExtensionInstallation{.version = version->get<std::string>(),
                                       .installed_at = installed_at->get<std::string>()};
}

std::expected<RemovalOutcome, ApplicationError> remove_from_claude_desktop(
    const fs::path& settings_dir) {
    auto installed = read_claude_extension_installation(settings_dir);
    if (!installed) {
        return std::unexpected(std::move(installed.error()));
    }
    if (!*installed) {
        return RemovalOutcome{.message = "There was nothing to remove from Claude Desktop.",
                              .status = RemovalStatus::NothingToRemove};
    }
    return RemovalOutcome{
        .message = "In Claude, open Settings > Extensions, select Kelvanor and choose Uninstall.",
        .status = RemovalStatus::ActionRequired};
}

}  // namespace kelvanor::application
