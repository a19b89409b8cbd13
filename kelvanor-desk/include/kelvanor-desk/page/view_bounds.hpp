#pragma once
// Where each tracked view was last painted and which part of it was visible, for code outside
// the paint pass: overlays, the video panel and the root view's pointer handling ask for a view's
// on-screen rectangle or whether a window point falls on its visible part. Entries are recorded
// at paint time on the UI thread and kept for the rest of the run.

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/geometry.hpp"

#include <optional>

namespace kelvanor::desk {

struct ViewBounds {
    // `visible` is the window's content mask in force when the view was painted.
    static void record(kui::EntityId view, const kui::Bounds& bounds, const kui::Bounds& visible);
    // The rectangle of the view's last paint, unclipped; none before its first.
    static std::optional<kui::Bounds> bounds(kui::EntityId view);
    // Whether (x, y) lies on the visible part of the view: left and top edges count as inside,
    // right and bottom edges do not.
    static bool contains(kui::EntityId view, float x, float y);
};

// An element that fills its parent (which must be positioned) and records the parent's painted
// bounds, with the content mask in force, as those of `view`.
kui::AnyElement view_bounds_probe(kui::EntityId view);

}  // namespace kelvanor::desk
