#pragma once
// The file side of the script library's edits from the views: create a new script, import a
// script file from elsewhere, save the editor's text over a script. Each goes through the
// library's one write entry (checked against the version the caller last read, so a file changed
// on disk since is refused) under one process-wide edit lock, so edits of several windows and of
// the assistant never overlap, and none while an assistant change awaits its commit. Each edit
// lands in the session's undo history under its label ("Create {}", "Edit {}", "Delete {}") as
// the person's own, so that undo can bring back a script saved over or deleted. They run on the
// background executor; the views show the outcome and rescan the registry in every case. The
// registry's entries are never edited here.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::application {
class RecoveryHistory;
}

namespace kelvanor::desk {

inline constexpr const char* default_script_name = "math-channel";
inline constexpr const char* script_not_utf8_message = "The script is not UTF-8 text.";

struct LibraryEditRequest {
    std::filesystem::path root;
    std::string file_name;  // relative to the root
    // The SHA-256 (lower-case hex) of the text the caller last read; none for a new file.
    std::optional<std::string> expected_version{};
    // None deletes the file.
    std::optional<std::string> content{};
    // How the edit is listed in the undo history: "Create {}", "Edit {}" or "Delete {}".
    std::string history_label;
};

// Runs one edit under the process-wide library edit lock and records it in the history given
// to `set_library_edit_history` (when there is one and the text changed); the write entry's
// refusal unchanged. Refused busy "An assistant change is awaiting its commit." while that
// history holds one.
std::expected<void, application::ApplicationError> apply_library_edit(
    const LibraryEditRequest& request);

// The undo history of this process, held weakly; set once the assistant's service exists.
void set_library_edit_history(std::weak_ptr<application::RecoveryHistory> history);

// Background parts; each answers the new or saved file name, or the text to show.
std::expected<std::string, std::string> create_library_script_file(
    const std::filesystem::path& root, std::string name, const std::string& content);
// Refuses a file over the 4 MiB source limit and one that is not UTF-8 text.
std::expected<std::string, std::string> import_library_script_file(
    const std::filesystem::path& root, const std::filesystem::path& source);
std::expected<std::string, std::string> save_library_script_file(const std::filesystem::path& root,
                                                                 const std::string& file_name,
                                                                 const std::string& base_text,
                                                                 const std::string& editor_text);

}  // namespace kelvanor::desk
