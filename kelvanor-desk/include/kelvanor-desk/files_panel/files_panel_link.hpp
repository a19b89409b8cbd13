#pragma once
// What the root view is given of the files panel: the panel's view for the files column, and
// how telemetry files that loaded join it. A file whose source records no units (CSV, VBO, PI)
// is configured first in the Configure Channels dialog, with the choices remembered from earlier
// files; the outings' laps are then detected in the background and the outings join the panel in
// the order given. A failure is one error notification in the window that loaded the file.

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk {

root::FilesPanelLink files_panel_link(kui::Entity<FilesPanel> panel);

}  // namespace kelvanor::desk
