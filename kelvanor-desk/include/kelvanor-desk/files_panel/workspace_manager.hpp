#pragma once
// The workspace manager: the popover "Workspaces" that the files panel's toolbar opens, listing
// every workspace by name (the open one highlighted) with its open area and its rename,
// duplicate, export and delete buttons, and a "New" button under the list. It keeps no data of
// its own: each drawing reads the list from the Workspaces global and each button calls one of
// its operations. Two dialogs belong to it: the name of a new or renamed workspace, and the
// confirmation before a workspace is deleted.

#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/persistence/workspace_index.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view workspace_manager_title = "Workspaces";
inline constexpr std::string_view delete_workspace_question = "Delete “{}”? This cannot be undone.";

// None: a new workspace; otherwise the workspace being renamed.
using WorkspaceNameMode = std::optional<WorkspaceEntry>;

// The button that opens the "Workspaces" dialog; an icon-only button carries its label as its
// tooltip.
kui::AnyElement workspace_manager_button(std::string_view prefix, bool icon_only, kui::App& app);
// The "Workspaces" dialog: the manager in a 480 x 440 px panel that clips what overflows it, with
// no footer of its own (each row's actions open their own dialogs over it).
void open_workspaces_dialog(kui::Window& window, kui::App& app);
// The list and the "New" button.
kui::AnyElement render_workspace_manager(kui::Window& window, kui::App& app);

void open_workspace_name_dialog(WorkspaceNameMode mode, kui::Window& window, kui::App& app);
// Creates or renames; none when done (the dialog closes), else the message to show.
std::optional<std::string> submit_workspace_name(const WorkspaceNameMode& mode,
                                                 std::string_view text, kui::App& app);
void confirm_delete_workspace(const WorkspaceEntry& entry, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
