#pragma once
// What the root view is given of the files panel: the panel's view for the files column, and
// how a telemetry file that loaded joins it. A file whose source records no units (CSV, VBO, PI)
// first goes through the Configure Channels dialog, with the choices remembered from earlier
// files; its laps are then detected in the background and the outing is added. A failure is one
// error notification in the window that loaded the file.

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk {

root::FilesPanelLink files_panel_link(kui::Entity<FilesPanel> panel);

}  // namespace kelvanor::desk
