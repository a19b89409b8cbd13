/*
 * Turns pointer input over a plot into changes of one shared PlotPointerState. A press fills one
 * of the drag fields, and window-wide move and release listeners, registered while painting,
 * advance and end that drag; clicks, hover, wheel and pinch are handled on the surface element
 * itself. Apart from the press, handlers make their changes through `changing`, which gives
 * on_change the state before and after. The canvas stores the surface bounds as it paints, and the
 * conversion from pixels to x values relies on them.
 */
#include "kelvanor-desk/plot/plot_pointer_surface.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

namespace kelvanor::desk {

namespace {

using State = std::shared_ptr<PlotPointerState>;

void apply_click(PlotPointerState& state, float x) {
    // One click does one thing, in a fixed order: a suppressed click is only used up, then a
    // selected range is cleared, and only with neither of these does the click place the cursor.
    const PlotClickOutcome outcome = plot_click({.suppress_next_click = state.suppress_next_click,
                                                 .has_selected_range = state.has_selected_range,
                                                 .range = state.range},
                                                state.surface, x);
    switch (outcome.action) {
        case PlotClickAction::none:
            return;
        case PlotClickAction::consume_suppressed:
            state.suppress_next_click = false;
            return;
        case PlotClickAction::clear_range:
            state.has_selected_range = false;
            return;
        case PlotClickAction::set_cursor:
            state.cursor_x = outcome.cursor_x;
            return;
    }
}

bool dragging(const PlotPointerState& state) {
    // Only the drag fields count here. The zoom range, lap offset and comparison are results of a
    // drag and don't keep one running.
    return state.pan || state.lap_move || state.zoom_drag || state.comparison_drag;
}

void apply_hover(PlotPointerState& state, const kui::MouseMoveEvent& event) {
    const PlotMoveInput input{.plot_id = state.plot_id,
                              .button_pressed = event.pressed_button.has_value(),
                              .dragging = dragging(state),
                              .range = state.range};
    // No result means the stored hover stays as it is. During a drag or with a button held, the
    // pointer counts as outside, so this plot gives up a hover it owns.
    if (auto hover = plot_hover_after_move(state.hover, input, state.surface, event.position.x))
        state.hover = *hover;
}

// A move anywhere in the window while a drag runs.
void apply_drag_move(PlotPointerState& state, const kui::MouseMoveEvent& event, float dead_zone) {
    const float x = event.position.x;
    if (state.zoom_drag) {
        // The range being dragged out is kept apart in state.zoom; the visible range changes only
        // on release.
        if (auto zoom = dragged_range(*state.zoom_drag, state.range, state.surface, x))
            state.zoom = zoom;
    }
    if (state.pan && event.pressed_button == kui::MouseButton::right) {
        // The new range is the one at the press plus the whole shift since then, so small moves
        // don't add up errors. With a surface from 0 to 100 and a range of 0 to 50, a press at 60
        // dragged to 40 shifts by 30 - 20 = 10 and shows 10 to 60.
        if (auto moved = plot_drag_pan(*state.pan, x, state.range, state.surface))
            state.range = moved;
    }
    if (state.lap_move && event.pressed_button == kui::MouseButton::right) {
        if (auto offset = moved_lap_offset(*state.lap_move, state.range, state.surface, x))
            state.lap_offset = offset;
    }
    if (state.comparison_drag && event.pressed_button == kui::MouseButton::left) {
        // Within the dead zone there is no result, so a plain click leaves the comparison, the
        // selection flag and the click suppression alone.
        if (auto comparison = comparison_drag_move(*state.comparison_drag, state.range,
                                                   state.surface, x, dead_zone)) {
            state.comparison = comparison;
            state.has_selected_range = true;
            // The click this release makes must not clear the range just drawn.
            state.suppress_next_click = true;
        }
    }
}

// A release anywhere in the window ends the drag of its button.
void apply_release(PlotPointerState& state, const kui::MouseUpEvent& event, float dead_zone) {
    switch (event.button) {
        case kui::MouseButton::left:
            state.comparison_drag.reset();
            return;
        case kui::MouseButton::right:
            // The right button starts either a pan or a lap move, so both are cleared. The lap
            // offset goes too: on_change finds the final offset only in the state from before the
            // release.
            state.pan.reset();
            state.lap_move.reset();
            state.lap_offset.reset();
            return;
        // The middle button goes on to the zoom handling below the switch.
        case kui::MouseButton::middle:
            break;
        default:
            return;
    }
    if (!state.zoom_drag)
        return;
    switch (zoom_drag_release(*state.zoom_drag, state.range.has_value(), state.zoom.has_value(),
                              event.position.x, dead_zone)) {
        case ZoomRelease::show_zoom_range:
            // The zoom range has to be taken over here, before the reset below empties it.
            state.range = state.zoom;
            break;
        case ZoomRelease::show_whole_extent:
            state.show_whole_extent = true;
            break;
        case ZoomRelease::nothing:
            break;
    }
    // The drag ends whatever the outcome, even when the release changes nothing in the view.
    state.zoom_drag.reset();
    state.zoom.reset();
}

void start_drag(PlotPointerState& state, const kui::MouseDownEvent& event) {
    const float x = event.position.x;
    switch (event.button) {
        case kui::MouseButton::left:
            // Without a visible range no drag starts, since the press has no x value to hold on
            // to.
            state.comparison_drag = start_range_drag(state.range, state.surface, x);
            return;
        case kui::MouseButton::middle:
            state.zoom_drag = start_range_drag(state.range, state.surface, x);
            return;
        case kui::MouseButton::right:
            // With Control the press grabs the highlighted lap instead of the view.
            state.lap_move = event.modifiers.control
                                 ? start_lap_move(state.range, state.surface, x, state.movable_lap)
                                 : std::nullopt;
            state.lap_offset.reset();
            // A Control press that finds no lap to move pans like a plain right press.
            if (state.range && !state.lap_move)
                state.pan = PlotPanDrag{.press_x = x, .press_range = *state.range};
            return;
        default:
            return;
    }
}

// Runs a handler's change and hands it to the owner of the state.
template <class Change>
void changing(PlotPointerState& state, kui::App& app, Change&& change) {
    if (!state.on_change) {
        change();
        return;
    }
    // The copy must be made before the change runs, since the change edits the state in place. It
    // is skipped above when nobody listens.
    PlotPointerState before = state;
    // The old state serves only for comparison, so its copy doesn't carry the callback.
    before.on_change = nullptr;
    change();
    // Called even when the change left everything as it was, so the receiver has to compare the
    // two states itself.
    state.on_change(before, state, app);
}

void set_range(PlotPointerState& state, std::optional<VisibleXRange> range, kui::Window& window,
               kui::App& app) {
    // A wheel or pinch event that gives no range is dropped without calling on_change or
    // redrawing.
    if (!range)
        return;
    changing(state, app, [&] { state.range = range; });
    window.refresh();
}

// Registered while painting: drags follow the pointer over the whole window until their release.
void listen_for_drags(const State& state, kui::Window& window) {
    window.on_mouse_move([state](const kui::MouseMoveEvent& event, kui::DispatchPhase phase,
                                 kui::Window& w, kui::App& app) {
        // Acting in the bubble phase alone keeps one event from being applied twice. With no drag
        // running, the listener leaves the event to the handlers on the surface.
        if (phase != kui::DispatchPhase::bubble || !dragging(*state))
            return;
        const float dead_zone = drag_dead_zone(w.rem_size());
        changing(*state, app, [&] { apply_drag_move(*state, event, dead_zone); });
        w.refresh();
    });
    window.on_mouse_up([state](const kui::MouseUpEvent& event, kui::DispatchPhase phase,
                               kui::Window& w, kui::App& app) {
        if (phase != kui::DispatchPhase::bubble || !dragging(*state))
            return;
        const float dead_zone = drag_dead_zone(w.rem_size());
        changing(*state, app, [&] { apply_release(*state, event, dead_zone); });
        w.refresh();
    });
}

}  // namespace

kui::Div plot_pointer_surface(std::shared_ptr<PlotPointerState> state) {
    return kui::div()
        .absolute()
        .size_full()
        .child(kui::canvas([state](kui::Bounds bounds, kui::Window& window, kui::App&) {
                   state->surface = {.left = bounds.left(), .width = bounds.size.width};
                   listen_for_drags(state, window);
               }).size_full())
        .on_click([state](const kui::ClickEvent& event, kui::Window& window, kui::App& app) {
            // Without a release there is no position to place the cursor at.
            if (!event.up)
                return;
            changing(*state, app, [&] { apply_click(*state, event.up->position.x); });
            window.refresh();
        })
        .on_mouse_move(
            [state](const kui::MouseMoveEvent& event, kui::Window& window, kui::App& app) {
                changing(*state, app, [&] { apply_hover(*state, event); });
                window.refresh();
            })
        .on_hover([state](bool hovered, kui::Window& window, kui::App& app) {
            // Leaving gives up this plot's own hover; another plot's hover stays.
            if (hovered || state->hover.owner != state->plot_id)
                return;
            changing(*state, app, [&] { state->hover = CursorHover{}; });
            window.refresh();
        })
        .on_any_mouse_down([state](const kui::MouseDownEvent& event, kui::Window&, kui::App&) {
            // A press goes past `changing`, so on_change first hears of a drag at its next move or
            // release.
            start_drag(*state, event);
        })
        .on_scroll_wheel(
            [state](const kui::ScrollWheelEvent& event, kui::Window& window, kui::App& app) {
                const PlotWheelInput input{.range = state->range,
                                           .line_height = window.line_height(),
                                           .wheel_scrolls = state->wheel_scrolls};
                set_range(*state, plot_wheel(event, input, state->surface), window, app);
            })
        .on_pinch([state](const kui::PinchEvent& event, kui::Window& window, kui::App& app) {
            set_range(*state,
                      plot_pinch(event.delta, event.position.x, state->range, state->surface),
                      window, app);
        });
}

}  // namespace kelvanor::desk
