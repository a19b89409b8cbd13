/*
 * Registers the app-wide actions on the highlighted lap: moving the highlight, swapping the lap
 * for another of its outing, and shifting it along the time or distance axis. The handlers look up
 * the selection, and for a shift also the cursor, in the app's globals when they run, and do
 * nothing while one they need is absent. Reading comes first and the selection entity is updated
 * last, so a step that finds nothing to do leaves the selection as it was.
 */
#include "kelvanor-desk/shell/lap_highlight_actions.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "ui-framework/key_binding.hpp"

namespace kelvanor::desk {
namespace {

// The step is a plain function pointer, so only functions and lambdas without captures fit; each
// direction is therefore written into its own lambda.
template <class A>
void on_lap_action(kui::App& app, void (*step)(kui::App&)) {
    kui::register_action<A>(app);
    app.on_global_action<A>([step](const A&, kui::Window&, kui::App& cx) { step(cx); });
}

void update_selection(kui::App& app, void (*step)(SelectedLaps&, SelectionContext&)) {
    if (const auto* selection = app.try_global<SelectedLapsEntity>())
        app.update(selection->entity,
                   [step](SelectedLaps& laps, SelectionContext& cx) { step(laps, cx); });
}

// The lap of the outing `step` places after (or before) the highlighted one, skipping laps that
// are selected already.
std::optional<LapHandle> cycled_lap(const SelectedLaps& laps, const LapHandle& current, int step,
                                    const kui::App& app) {
    // The handle refers to its outing weakly, so a lap whose outing has gone has no neighbours to
    // step to.
    if (current.kind != SelectedLapKind::recorded_or_live_lap || !current.outing)
        return std::nullopt;
    const auto outing = current.outing->upgrade();
    if (!outing)
        return std::nullopt;
    const auto& outing_laps = outing->read(app).laps;
    const auto count = static_cast<std::ptrdiff_t>(outing_laps.size());
    std::ptrdiff_t at = -1;
    // The current lap is found by id; if the outing no longer lists it, `at` stays -1 and there is
    // no place to step from.
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (outing_laps[static_cast<std::size_t>(i)].id() == current.id())
            at = i;
    if (at < 0)
        return std::nullopt;
    // Counting from 1 to count - 1 with a step of 1 or -1 tries each other lap once and does not
    // come back to the current one. An outing with a single lap gives no candidate.
    for (std::ptrdiff_t moved = 1; moved < count; ++moved) {
        // The remainder of a negative number is negative or zero in C++, so count is added before
        // the second remainder. With 5 laps, at 0 and step -1, the first try is (-1 + 5) % 5 = 4,
        // the last lap.
        const std::ptrdiff_t index = ((at + step * moved) % count + count) % count;
        const auto& candidate = outing_laps[static_cast<std::size_t>(index)];
        if (!laps.contains(candidate.id()))
            return LapHandle::of_lap(candidate, *outing);
    }
    return std::nullopt;
}

// Laps have no offset along the track: a nudge there would move a distance offset that only
// shows once the axis changes.
OffsetAxis offset_axis_of(CursorAxis axis) {
    switch (axis) {
        case CursorAxis::time:
            return OffsetAxis::time;
        case CursorAxis::distance:
            return OffsetAxis::distance;
        case CursorAxis::track_distance:
            return OffsetAxis::none;
    }
    return OffsetAxis::none;
}

}  // namespace

void cycle_highlighted_lap(kui::App& app, int step) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return;
    const SelectedLaps& laps = selection->entity.read(app);
    const auto current = highlighted_lap(laps);
    if (!current)
        return;
    // Empty also when all the other laps of the outing are selected already; the highlighted lap
    // then stays.
    const auto replacement = cycled_lap(laps, *current, step, app);
    if (!replacement)
        return;
    app.update(selection->entity, [&](SelectedLaps& l, SelectionContext& cx) {
        replace_selected_lap(l, cx, current->id(), *replacement, highlight_cycle_origin);
    });
}

void nudge_highlighted_lap(kui::App& app, double share) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    const auto* cursor_entity = app.try_global<CursorEntity>();
    if (!selection || !cursor_entity)
        return;
    const CursorState& cursor = cursor_entity->entity.read(app);
    // The visible range is preferred, with the cursor's whole extent as the fallback.
    const auto range = cursor.visible ? cursor.visible : cursor_extent(cursor, app);
    if (!range)
        return;
    // The shift is a share of the range in the axis's own unit, so it gets finer as the view zooms
    // in: a share of 0.01 moves 0.5 on a range from 20 to 70, but 0.1 on one from 20 to 30.
    const double delta = share * (range->second - range->first);
    const OffsetAxis axis = offset_axis_of(cursor.axis);
    app.update(selection->entity, [&](SelectedLaps& laps, SelectionContext& cx) {
        offset_highlighted_lap(laps, cx, axis, delta);
    });
}

void install_lap_highlight_actions(kui::App& app) {
    on_lap_action<actions::HighlightPreviousLap>(
        app, [](kui::App& cx) { update_selection(cx, highlight_previous_lap); });
    on_lap_action<actions::HighlightNextLap>(
        app, [](kui::App& cx) { update_selection(cx, highlight_next_lap); });
    on_lap_action<actions::CycleHighlightedLapPrevious>(
        app, [](kui::App& cx) { cycle_highlighted_lap(cx, -1); });
    on_lap_action<actions::CycleHighlightedLapNext>(
        app, [](kui::App& cx) { cycle_highlighted_lap(cx, 1); });
    // The sign alone gives the direction; both actions move by the same share.
    on_lap_action<actions::OffsetHighlightedLapLeft>(
        app, [](kui::App& cx) { nudge_highlighted_lap(cx, -lap_nudge_share); });
    on_lap_action<actions::OffsetHighlightedLapRight>(
        app, [](kui::App& cx) { nudge_highlighted_lap(cx, lap_nudge_share); });
}

}  // namespace kelvanor::desk
