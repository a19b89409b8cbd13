#pragma once
// The resize handler of the main window's two-panel group (the page with its files column, and
// the side column): it turns the panel widths the group reports after a divider drag into the
// side panel sizes kept in the root's layout state, in rem, so that they follow later changes of
// the text size. The first panel holds a part that does not resize (the files column and the gap
// after it); only the rest of it counts, and never less than its minimum.

#include <optional>
#include <span>

#include "kelvanor-desk/root/layout_state.hpp"
#include "orsolt-ui/resizable/resizable_state.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk::root {

// The smallest resizable part of the first panel: 200 px at 14 px per rem.
inline constexpr float side_panel_minimum_rems = 200.0F / 14.0F;

// Captured when the group is built.
struct SidePanelResize {
    std::optional<kui::WeakEntity<LayoutState>> layout;
    float fixed_width_px = 0;    // of the first panel's part that does not resize
    float minimum_width_px = 0;  // of the part that does
    float rem_size_px = 14;      // the window's rem size then

    static SidePanelResize for_rem(std::optional<kui::WeakEntity<LayoutState>> layout,
                                   float fixed_width_px, float rem_size_px) {
        return {.layout = std::move(layout),
                .fixed_width_px = fixed_width_px,
                .minimum_width_px = side_panel_minimum_rems * rem_size_px,
                .rem_size_px = rem_size_px};
    }
};

struct SidePanelSizes {
    float first_rems = 0;
    float second_rems = 0;
    friend bool operator==(const SidePanelSizes&, const SidePanelSizes&) = default;
};

// The sizes for the widths the group reports, in panel order; none unless there are exactly two.
std::optional<SidePanelSizes> side_panel_sizes(const SidePanelResize& resize,
                                               std::span<const float> widths_px);

// Reads the group's widths and stores their sizes in the layout state (whose observers hear of a
// change; equal sizes change nothing). Returns the sizes it read, for the caller that keeps them
// elsewhere too; none when the group does not report two widths.
std::optional<SidePanelSizes> on_side_panel_resize(
    const SidePanelResize& resize, const kui::Entity<orsolt::ui::ResizableState>& group,
    kui::App& app);

}  // namespace kelvanor::desk::root
