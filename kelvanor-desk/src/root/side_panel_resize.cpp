#include "kelvanor-desk/root/side_panel_resize.hpp"

#include <algorithm>
#include <vector>

#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

std::optional<SidePanelSizes> side_panel_sizes(const SidePanelResize& resize,
                                               std::span<const float> widths_px) {
    if (widths_px.size() != 2)
        return std::nullopt;
    // Equal widths keep the minimum.
    const float first_px = std::max(resize.minimum_width_px, widths_px[0] - resize.fixed_width_px);
    return SidePanelSizes{.first_rems = first_px / resize.rem_size_px,
                          .second_rems = widths_px[1] / resize.rem_size_px};
}

std::optional<SidePanelSizes> on_side_panel_resize(
    const SidePanelResize& resize, const kui::Entity<orsolt::ui::ResizableState>& group,
    kui::App& app) {
    // A copy: the layout state's observers may change the group while they hear of the sizes.
    const std::vector<float> widths = app.read(group).sizes;
    const auto sizes = side_panel_sizes(resize, widths);
    if (!sizes || !resize.layout)
        return sizes;
    (void)app.update(*resize.layout, [&](LayoutState& state, kui::Context<LayoutState>& cx) {
        if (state.set_side_panel_sizes(sizes->first_rems, sizes->second_rems))
            cx.notify();
    });  // a layout state already released keeps nothing
    return sizes;
}

}  // namespace kelvanor::desk::root
