#pragma once
// What the side column of a page keeps between frames: where the pointer is, for the "Add Row"
// button that fades in at the bottom edge of an empty column under the videos, and a drag of one
// of the handles that share the column's height between its slots. The page holds it; the
// window's pointer listeners reach it weakly.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "kelvanor-desk/components/canvas_listeners/canvas_pointer_listeners.hpp"
#include "kelvanor-desk/page/add_row_reveal.hpp"
#include "ui-framework/clock.hpp"

namespace kelvanor::desk {

// A slot of the column keeps at least this share while a handle is dragged.
inline constexpr float min_column_share = 0.05F;

// A handle being dragged: the slots before and after it, the pointer and the shares at the press,
// and the stack's height in logical pixels.
struct ColumnHandleDrag {
    std::size_t front = 0;
    float press_y = 0.0F;
    float stack_height = 0.0F;
    std::vector<float> shares;
};

struct PageColumn final : PageColumnPointerHandlers {
    // The column's own reveal of its edge button: its bounds are the whole column.
    AddRowReveal reveal{};
    // The app's clock, for when the reveal changes; set by every render.
    const kui::Clock* clock = nullptr;
    // The column stack as last laid out, for the heights of its plots and a handle's drag.
    std::optional<RevealRect> stack_bounds{};
    std::optional<ColumnHandleDrag> drag{};

    bool on_pointer_move(const kui::MouseMoveEvent& event) override;
    bool on_pointer_exit() override;
    // Decides the reveal again from what the state holds now; true when it changed.
    bool recompute();
};

// The edge button's opacity now: it fades in over `disclosure` once revealed and out the same
// way once hidden, and shows or hides at once under reduced motion. Nothing shows before the
// reveal first changed.
float edge_foot_opacity(const AddRowReveal& reveal, kui::Instant now,
                        std::chrono::milliseconds disclosure, bool reduced_motion);

// Moves the boundary after slot `front` by `delta` (a share of the stack's height): the slots on
// both sides trade height, neither going below `min_column_share` (or its own share, when smaller).
std::vector<float> drag_column_shares(std::vector<float> shares, std::size_t front, float delta);

}  // namespace kelvanor::desk
