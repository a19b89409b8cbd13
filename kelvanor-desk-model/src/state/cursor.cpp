// The cursor's operations on its position, ranges, hover and live following.
#include "kelvanor-desk-model/state/cursor.hpp"

#include <cmath>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {
namespace {

void emit(CursorContext& cx, CursorEvent event) {
    cx.emit(event);
}

// Origins above 4 leave live following on, and so does live_follow_origin itself, or following
// would switch itself off with its own updates. Origin 5, for example, gives false.
bool ends_following(ChangeOrigin origin) {
    return origin <= 4 && origin != live_follow_origin;
}

// Recording is optional: without the InteractionChangesEntity global the cursor still changes,
// just unrecorded.
void record(CursorContext& cx, ChangeOrigin origin) {
    if (cx.app().has_global<InteractionChangesEntity>())
        record_interaction_change(origin, std::nullopt, cx);
}

void stop_following(CursorState& cursor, CursorContext& cx, ChangeOrigin origin) {
    if (!ends_following(origin) || !cursor.following_live)
        return;
    cursor.following_live = false;
    emit(cx, CursorEvent::FollowingChanged);
}

// Stores the value when it differs (NaN always differs) and tells views to redraw.
void store_value(CursorState& cursor, CursorContext& cx, double x) {
    if (x == cursor.value)
        return;
    cursor.value = x;
    emit(cx, CursorEvent::ValueChanged);
    cx.notify();
}

// The argument order matters for NaN: std::max returns its first argument when the comparison is
// false, so a NaN x comes out as the extent's start.
double clamp_value(double x, const AxisRange& extent) {
    return std::min(extent.second, std::max(extent.first, x));
}

// Either side missing gives an empty result, so a range does not outlive the extent it was
// measured against.
std::optional<AxisRange> clamped(const std::optional<AxisRange>& range,
                                 const std::optional<AxisRange>& extent) {
    if (!range || !extent)
        return std::nullopt;
    return clamp_ends(*range, *extent);
}

std::optional<AxisRange> moved(const std::optional<AxisRange>& range,
                               const std::optional<AxisRange>& extent) {
    if (!range || !extent)
        return std::nullopt;
    return move_into(*range, *extent);
}

}  // namespace

// Slides a range into the extent and keeps its width where it fits. With extent {0, 100}, {-5, 15}
// becomes {0, 20} and {90, 120} becomes {70, 100}. A range wider than the extent, such as {-10,
// 200}, becomes the whole extent.
AxisRange move_into(const AxisRange& range, const AxisRange& extent) {
    const auto [a, b] = extent;
    const double width = range.second - range.first;
    auto [start, end] = range;
    if (a > start) {
        start = a;
        // A NaN end makes the width NaN, and the range then reaches to the extent's far end: {-5,
        // NaN} in {0, 100} gives {0, 100}.
        end = std::isnan(a + width) ? b : std::min(b, a + width);
    }
    if (end > b) {
        end = b;
        start = std::isnan(b - width) ? a : std::max(a, b - width);
    }
    return {start, end};
}

// Unlike move_into, each end is clamped by itself, so the width can shrink. In {0, 100}, {90, 120}
// becomes {90, 100}, and {120, 130} collapses to {100, 100}.
AxisRange clamp_ends(const AxisRange& range, const AxisRange& extent) {
    return {clamp_value(range.first, extent), clamp_value(range.second, extent)};
}

// The anchor is dropped, the change recorded and following ended even when there is no extent; in
// that case the value alone stays as it was.
void set_value(CursorState& cursor, CursorContext& cx, double x, ChangeOrigin origin) {
    cursor.anchor.reset();
    record(cx, origin);
    stop_following(cursor, cx, origin);
    // A position that is not a number lands on the extent's start, never in the state.
    if (const auto extent = cursor_extent(cursor, cx))
        store_value(cursor, cx, std::isnan(x) ? extent->first : clamp_value(x, *extent));
}

// An empty range clears the visible window without being recorded and without ending live
// following. A given range counts as a change of origin 0 and is slid into the extent with its
// width kept.
void set_visible(CursorState& cursor, CursorContext& cx, const std::optional<AxisRange>& range) {
    if (range) {
        record(cx, 0);
        stop_following(cursor, cx, 0);
    }
    cursor.visible = moved(range, cursor_extent(cursor, cx));
    emit(cx, CursorEvent::VisibleChanged);
}

void apply_target(CursorState& cursor, CursorContext& cx, const CursorTarget& target,
                  CursorTargetKind kind, ChangeOrigin origin) {
    switch (kind) {
        case CursorTargetKind::value:
            set_value(cursor, cx, target.value, origin);
            return;
        case CursorTargetKind::visible:
            if (target.visible) {
                record(cx, origin);
                stop_following(cursor, cx, origin);
            }
            cursor.visible = moved(target.visible, cursor_extent(cursor, cx));
            emit(cx, CursorEvent::VisibleChanged);
            return;
        // A comparison target is neither recorded nor ends following, so the origin has no effect
        // in this case.
        case CursorTargetKind::comparison:
            cursor.comparison = clamped(target.comparison, cursor_extent(cursor, cx));
            emit(cx, CursorEvent::ComparisonChanged);
            return;
    }
}

// With no extent the zoom ends up empty, and ZoomChanged is emitted all the same.
void set_zoom(CursorState& cursor, CursorContext& cx, const AxisRange& range) {
    cursor.zoom = clamped(range, cursor_extent(cursor, cx));
    emit(cx, CursorEvent::ZoomChanged);
}

void clear_zoom(CursorState& cursor, CursorContext& cx) {
    cursor.zoom.reset();
    emit(cx, CursorEvent::ZoomChanged);
}

void set_comparison(CursorState& cursor, CursorContext& cx, const AxisRange& range) {
    cursor.comparison = clamped(range, cursor_extent(cursor, cx));
    emit(cx, CursorEvent::ComparisonChanged);
}

void clear_comparison(CursorState& cursor, CursorContext& cx) {
    cursor.comparison.reset();
    emit(cx, CursorEvent::ComparisonChanged);
}

// Leaving clears the highlight only while the stored range still equals the one being left;
// otherwise nothing is emitted.
void set_highlighted_range(CursorState& cursor, CursorContext& cx, const AxisRange& range,
                           bool hovered) {
    if (hovered) {
        cursor.highlighted = clamped(range, cursor_extent(cursor, cx));
    } else {
        // Leaving one sector after entering the next keeps the new highlight.
        if (cursor.highlighted != range)
            return;
        cursor.highlighted.reset();
    }
    emit(cx, CursorEvent::HighlightChanged);
}

void set_hover(CursorState& cursor, CursorContext& cx, kui::EntityId lap,
               std::optional<double> value) {
    const bool names_lap = cursor.hover && cursor.hover->lap == lap;
    // A missing or non-finite value means that the pointer has left this lap. It clears the hover
    // only if the hover belongs to the same lap, so a late leave from one lap cannot erase the
    // marker of another.
    if (!value || !std::isfinite(*value)) {
        if (names_lap) {
            cursor.hover.reset();
            emit(cx, CursorEvent::HoverChanged);
        }
        return;
    }
    // Repeating the same lap and value emits nothing.
    if (names_lap && cursor.hover->value == *value)
        return;
    cursor.hover = LapMarker{.lap = lap, .value = *value};
    emit(cx, CursorEvent::HoverChanged);
}

void clear_hover(CursorState& cursor, CursorContext& cx, kui::EntityId lap) {
    if (!cursor.hover || cursor.hover->lap != lap)
        return;
    cursor.hover.reset();
    emit(cx, CursorEvent::HoverChanged);
}

// The following flag is updated first and independently of the position: a missing or non-finite
// position still switches the flag but leaves the value and the window alone.
void follow(CursorState& cursor, CursorContext& cx, bool following,
            std::optional<double> position) {
    if (following != cursor.following_live) {
        cursor.following_live = following;
        emit(cx, CursorEvent::FollowingChanged);
        cx.notify();
    }
    if (!position || !std::isfinite(*position))
        return;
    const double x = *position;
    if (cursor.visible) {
        const auto [start, end] = *cursor.visible;
        // The floor of 0 keeps a reversed range from producing a negative width.
        const double width = std::max(0.0, end - start);
        if (x < start || x > end) {
            // The window moves just far enough to hold x at its nearer edge. From {10, 20}, x = 25
            // gives {15, 25} and x = 5 gives {5, 15}; an x inside the window leaves it still.
            cursor.visible = x < start ? AxisRange{x, x + width} : AxisRange{x - width, x};
            emit(cx, CursorEvent::VisibleChanged);
        }
    }
    // A live lap grows past the extent: the position is not clamped.
    store_value(cursor, cx, x);
}

void jump_to_lap_point(CursorState& cursor, CursorContext& cx, double x, kui::EntityId lap,
                       double lap_time) {
    // This has to come before the anchor is set, because set_value resets the anchor.
    set_value(cursor, cx, x, 0);
    cursor.anchor = LapMarker{.lap = lap, .value = lap_time};
    // Emitted here as well because store_value is silent when the value is unchanged, while the
    // anchor may still be new.
    emit(cx, CursorEvent::ValueChanged);
    cx.notify();
    const auto shown = cursor.visible ? cursor.visible : cursor_extent(cursor, cx);
    // The test uses x as passed in, before clamping. If it lies outside what is shown, the window
    // is cleared so that the view falls back to the whole extent.
    if (shown && (x < shown->first || x > shown->second))
        set_visible(cursor, cx, std::nullopt);
}

void schedule_clamp(CursorState& cursor, CursorContext& cx) {
    // The flag folds several requests into one posted task; clamp_to_extent lowers it again, and
    // until then further calls do nothing.
    if (cursor.clamp_pending)
        return;
    cursor.clamp_pending = true;
    // The next turn of the UI thread, so that every trigger of this turn gives one clamp.
    kui::App& app = cx.app();
    app.foreground().post([&app, weak = cx.weak_entity()] {
        (void)app.update(weak, [](CursorState& later, CursorContext& later_cx) {
            clamp_to_extent(later, later_cx);
        });
    });
}

// Brings the stored positions back inside the extent after laps or their data changed. With no
// extent the clamped ranges are emptied, but the value stays. The range events go out even if the
// clamp altered nothing.
void clamp_to_extent(CursorState& cursor, CursorContext& cx) {
    // Lowered first, so that a trigger arriving from here on can schedule another clamp.
    cursor.clamp_pending = false;
    const auto extent = cursor_extent(cursor, cx);
    // While following, the window and the value are left alone, since the live position may lie
    // past the extent. Zoom, comparison and highlight are clamped regardless.
    if (!cursor.following_live) {
        cursor.visible = moved(cursor.visible, extent);
        emit(cx, CursorEvent::VisibleChanged);
    }
    cursor.zoom = clamped(cursor.zoom, extent);
    emit(cx, CursorEvent::ZoomChanged);
    cursor.comparison = clamped(cursor.comparison, extent);
    emit(cx, CursorEvent::ComparisonChanged);
    cursor.highlighted = clamped(cursor.highlighted, extent);
    emit(cx, CursorEvent::HighlightChanged);
    if (!cursor.following_live && extent)
        store_value(cursor, cx, clamp_value(cursor.value, *extent));
}

}  // namespace kelvanor::desk
