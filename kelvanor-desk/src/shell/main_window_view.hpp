#pragma once
// The main window's view: the root view (title bar with the page tabs, the files column, the
// active page and the side column), wrapped by the kit's Root for dialogs and notifications.

#include "kelvanor-desk/root/root_neighbours.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

kui::AnyView make_main_window_root(kui::Window& window, kui::App& app,
                                   root::RootNeighbours neighbours);

}  // namespace kelvanor::desk
