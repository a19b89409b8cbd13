#pragma once
// The program's tool buttons, in four titled groups that the expanded files panel draws as
// sections and the collapsed files strip draws in their compact form: "Tools" (the cloud browser,
// the scripts, the settings), "X-axis" (what the cursor follows), "Track" (its name, editing,
// loading and uploading it) and "Workspace" (its name and its manager, export and import). Every
// element id is "{prefix}-toolbox-{item}", so two copies of the toolbar never share an id.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/components/panel_section.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

inline constexpr const char* no_track_loaded_text = "No track loaded";

// What the toolbar shows, read from the cursor, the track and the workspace.
struct FilesToolbarState {
    CursorAxis axis = CursorAxis::track_distance;
    std::string track_header;  // the track's name, or "No track loaded"
    std::string edit_label;    // "Edit track: {name}", or "No track loaded"
    bool edit_enabled = false;
    // A named track with a source that did not come from the cloud, and a cloud session ready
    // for uploads.
    bool upload_enabled = false;
    bool track_from_cloud = false;  // its name is followed by the cloud icon
    std::string workspace_name;
};
FilesToolbarState files_toolbar_state(const kui::App& app);

std::string toolbar_id(std::string_view prefix, std::string_view item);

// How the labelled buttons are drawn: with their labels, or as icons whose tooltip is the label
// (the collapsed strip is too narrow for labels).
enum class ToolbarButtons { labelled, icons };

// The four groups, each a section whose action is its header (the track's or the workspace's
// name) where it has one.
std::vector<PanelSection> files_toolbar_sections(std::string_view prefix, ToolbarButtons buttons,
                                                 kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
