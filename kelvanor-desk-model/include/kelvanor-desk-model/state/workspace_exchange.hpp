#pragma once
// Workspaces leaving the program as `.kws` files and coming back from them. An export writes the
// workspace's document (for the open one, the state as it is at that moment, unsaved changes
// included) indented by two spaces, under the name the list gives it. An import checks the file
// as the store checks its own, adds it as a new workspace (its name made unique) and opens it.
// The dialogs share one filter and remember the folder of the last workspace file. Failures are
// reported through the caller's report, in the window the command came from.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using WorkspaceReport = std::function<void(kui::App&, const std::string&)>;

inline constexpr std::string_view export_failure_text = "Couldn't export the workspace: {}";
inline constexpr std::string_view import_failure_text = "Couldn't open {}: {}";

FileDialogRequest workspace_export_dialog(std::string suggested_name);
FileDialogRequest workspace_import_dialog();

// The name made safe for a file name (control characters and < > : " / \ | ? * become "_",
// blanks trimmed), "Default" when nothing is left, with ".kws" added.
std::string workspace_export_file_name(std::string_view name);

// The document under the name, indented by two spaces, created or replaced at the path; on
// failure the file at the path is left as it was.
std::expected<void, std::string> write_workspace_export(const std::string& name,
                                                        const std::filesystem::path& path,
                                                        const application::Json& document);
// A checked document, or the read's or the check's message.
std::expected<application::Json, std::string> read_workspace_import(
    const std::filesystem::path& path);

// The save dialog, then the write; none: the open workspace.
void export_workspace(kui::App& app, std::optional<std::string> id, WorkspaceReport report);
// The open dialog, then import_workspace_file.
void import_workspace_action(kui::App& app, WorkspaceReport report);
// Reads the file in the background, then adds and opens it as a new workspace.
void import_workspace_file(kui::App& app, std::filesystem::path path, WorkspaceReport report);

}  // namespace kelvanor::desk
