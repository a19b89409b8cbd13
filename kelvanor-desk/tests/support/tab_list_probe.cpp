/*
 * Finds tabs and their remove tiles in what the window last drew; nothing here draws, so the
 * caller draws a frame first.
 */
#include "support/tab_list_probe.hpp"

#include <algorithm>

#include "ui-framework/scene.hpp"

namespace kelvanor::desk::testing {

std::vector<kui::Window::AccessNode> tabs_left_to_right(kui::Window& window) {
    // Holds copies of the nodes, so the result does not point into the window's own list.
    std::vector<kui::Window::AccessNode> found;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::tab)
            found.push_back(node);
    std::ranges::sort(found, {}, [](const auto& node) { return node.bounds.left(); });
    return found;
}

std::string selected_tab_label(kui::Window& window) {
    for (const auto& tab : tabs_left_to_right(window))
        if (tab.info.state.selected)
            return std::string(tab.info.label.view());
    return {};
}

std::optional<kui::Point> remove_tile_on(kui::Window& window, const kui::Window::AccessNode& tab) {
    // An icon belongs to the tab whose left and right edges enclose it: one from 196 to 212
    // matches a tab from 100 to 220.
    for (const auto* svg : window.scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/figma-close.svg" &&
            svg->bounds.left() >= tab.bounds.left() && svg->bounds.right() <= tab.bounds.right())
            return svg->bounds.center();
    return std::nullopt;
}

}  // namespace kelvanor::desk::testing
