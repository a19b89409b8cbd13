#include "kelvanor-platform/user_data_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace kelvanor::platform {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

// The XDG rule: the variable when it is absolute (relative values are to be ignored),
// else the given folder under the home folder.
std::optional<std::filesystem::path> xdg_folder(const char* variable, std::string_view in_home) {
    if (auto folder = absolute_variable(variable))
        return folder;
    if (auto home = absolute_variable("HOME"))
        return *home / in_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> local_application_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> roaming_application_data_folder() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path temporary_folder() {
    return absolute_variable("TMPDIR").value_or("/tmp");
}

}  // namespace kelvanor::platform
