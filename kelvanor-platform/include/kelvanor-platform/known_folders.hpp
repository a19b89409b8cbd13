#pragma once
// The user's folders the programs keep their files in. On this platform they follow the XDG base
// directory rules: a variable that names an absolute path wins, otherwise the usual place under
// the home folder. Nothing here creates a folder.

#include <filesystem>
#include <optional>

namespace kelvanor::platform {

// The user's folder for data kept on this machine (the local application data folder):
// `$XDG_DATA_HOME`, else `~/.local/share`; none without a home folder.
std::optional<std::filesystem::path> local_application_data_folder();

// The user's folder for data that may follow the user between machines (the roaming
// application data folder): `$XDG_CONFIG_HOME`, else `~/.config`; none without a home folder.
std::optional<std::filesystem::path> roaming_application_data_folder();

// The folder of the run logs: `$XDG_STATE_HOME/Kelvanor/logs`, else
// `~/.local/state/Kelvanor/logs`; none without a home folder.
std::optional<std::filesystem::path> default_log_folder();

// The user's folder for files that may be made again (the cache): `$XDG_CACHE_HOME`, else
// `~/.cache`; none without a home folder.
std::optional<std::filesystem::path> user_cache_folder();

// The user's documents folder: `$XDG_DOCUMENTS_DIR`, else `~/Documents`; none without a home.
std::optional<std::filesystem::path> documents_folder();

// `$TMPDIR` when it names an absolute path, else `/tmp`.
std::filesystem::path temporary_folder();

}  // namespace kelvanor::platform
