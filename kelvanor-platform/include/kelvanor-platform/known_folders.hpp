#pragma once
// The user's folders the programs keep their files in. On this platform they follow the XDG base
// directory rules: a variable that names an absolute path wins, otherwise the usual place under
// the home folder. Nothing here creates a folder.

#include <filesystem>
#include <optional>

namespace kelvanor::platform {

// `$XDG_DATA_HOME/Kelvanor`, else `~/.local/share/Kelvanor`; none without a home folder.
std::optional<std::filesystem::path> application_data_folder();

// The folder of the run logs: `$XDG_STATE_HOME/Kelvanor/logs`, else
// `~/.local/state/Kelvanor/logs`; none without a home folder.
std::optional<std::filesystem::path> default_log_folder();

// The user's documents folder: `$XDG_DOCUMENTS_DIR`, else `~/Documents`; none without a home.
std::optional<std::filesystem::path> documents_folder();

// `$TMPDIR` when it names an absolute path, else `/tmp`.
std::filesystem::path temporary_folder();

}  // namespace kelvanor::platform
