#pragma once

#include <filesystem>
#include <optional>

namespace kelvanor::platform {

// The user's folder for data kept on this machine (the local application data folder):
// `$XDG_DATA_HOME` when it names an absolute path, else `$HOME/.local/share`. Nothing when
// neither can be found. The folder is not created.
std::optional<std::filesystem::path> local_application_data_folder();

// The user's folder for data that may follow the user between machines (the roaming
// application data folder): `$XDG_CONFIG_HOME` when absolute, else `$HOME/.config`.
std::optional<std::filesystem::path> roaming_application_data_folder();

// The folder for temporary files: `$TMPDIR` when absolute, else /tmp.
std::filesystem::path temporary_folder();

}  // namespace kelvanor::platform
