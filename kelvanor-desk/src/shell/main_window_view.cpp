/*
 * Builds the main window's view from the inside out: the neighbours are moved into the inner root,
 * which the outer one then takes as content.
 */
#include "shell/main_window_view.hpp"

#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk {

kui::AnyView make_main_window_root(kui::Window& window, kui::App& app,
                                   root::RootNeighbours neighbours) {
    auto view = root::Root::make(std::move(neighbours), window, app);
    return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(view), window, app));
}

}  // namespace kelvanor::desk
