#pragma once
// The lengths of a row or column of resizable panels, kept between frames: one record per panel,
// fitted to the group's length when the group, the panels or the rem size change, and moved
// between neighbours by a divider drag. Lengths are pixels along the group's axis (widths of a
// horizontal group, heights of a vertical one).
//
// Each step returns whether it changed anything the panels draw; the entity's owner notifies.

#include "ui-framework/context.hpp"
#include "ui-framework/geometry.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace orsolt::ui {

inline constexpr float panel_size_unbounded = std::numeric_limits<float>::max();

struct PanelSizeRange {
    float min = 0;
    float max = panel_size_unbounded;
    friend bool operator==(const PanelSizeRange&, const PanelSizeRange&) = default;
};

struct PanelSizing {
    std::optional<float> size;
    std::optional<float> preferred_size;
    PanelSizeRange size_range;
    kui::Bounds bounds;
    // Its styling sets flex-grow and flex-shrink to 0: it keeps its length when the group fits.
    bool fixed = false;
};

// What the group tells the state of each panel when it renders.
struct PanelSetup {
    std::optional<float> initial_size;
    PanelSizeRange size_range;
    bool fixed = false;
};

// Emitted when a divider drag ends.
struct PanelsResized {};

struct ResizableState {
    std::optional<std::size_t> resizing_panel;
    std::vector<PanelSizing> panels;
    std::vector<float> sizes;
    std::optional<float> last_rem_size;
    kui::Bounds bounds;
    float min_panel_size = 0;
    kui::Axis axis = kui::Axis::horizontal;

    bool sync_panels(kui::Axis axis, const std::vector<PanelSetup>& setups);
    bool sync_rem_size(float rem);
    bool set_bounds(kui::Bounds bounds);
    bool fit_to_container();
    bool update_panel_size(std::size_t index, kui::Bounds bounds, PanelSizeRange range);
    // `length` is the wanted length of panel `index` from its leading edge; a panel without a
    // follower cannot be resized.
    bool resize_panel(std::size_t index, float length);
    void start_resizing(std::size_t index) { resizing_panel = index; }
    void done_resizing(kui::Context<ResizableState>& cx);

    float along(kui::Bounds b) const {
        return axis == kui::Axis::horizontal ? b.size.width : b.size.height;
    }
    float origin_along(kui::Bounds b) const {
        return axis == kui::Axis::horizontal ? b.origin.x : b.origin.y;
    }
};

}  // namespace orsolt::ui
