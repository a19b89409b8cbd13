/*
 * Finds the user's base folders from environment variables, with fallbacks below the home folder.
 * Each lookup takes the variable first and the home folder second, and gives no value when neither
 * yields an absolute path. Nothing here creates a folder or checks that it exists.
 */
#include "kelvanor-platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kelvanor::platform {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty or relative value counts as unset, so the result does not depend on the working
    // directory.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_variable("HOME")) {
        return home;
    }
    // Without a usable HOME the user database is asked, for the effective user.
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(entry->pw_dir);
}

std::optional<std::filesystem::path> base_folder(const char* variable,
                                                 std::string_view under_home) {
    // A given variable replaces the whole path: XDG_CACHE_HOME=/var/c gives /var/c, while without
    // it /home/u gives /home/u/.cache.
    if (auto given = absolute_variable(variable)) {
        return given;
    }
    auto home = home_folder();
    if (!home) {
        return std::nullopt;
    }
    return *home / under_home;
}

}  // namespace

std::optional<std::filesystem::path> local_application_data_folder() {
    return base_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> roaming_application_data_folder() {
    return base_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_cache_folder() {
    return base_folder("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> default_log_folder() {
    auto base = base_folder("XDG_STATE_HOME", ".local/state");
    return base ? std::optional(*base / "Kelvanor" / "logs") : std::nullopt;
}

std::optional<std::filesystem::path> documents_folder() {
    return base_folder("XDG_DOCUMENTS_DIR", "Documents");
}

std::filesystem::path temporary_folder() {
    // Unlike the other lookups this one has a fixed last resort, so it always returns a path.
    return absolute_variable("TMPDIR").value_or(std::filesystem::path("/tmp"));
}

}  // namespace kelvanor::platform
