#pragma once
// The real views the main window's root view places: the files panel in the files column and the
// telemetry pages, built from and written back to their saved page records.

#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk {

// Creates the program's one files panel; a new workspace starts with the "Basic Telemetry" page.
root::RootNeighbours main_window_neighbours(kui::App& app);
root::PageLink telemetry_page_link();

}  // namespace kelvanor::desk
