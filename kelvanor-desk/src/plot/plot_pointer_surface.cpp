#include "kelvanor-desk/plot/plot_pointer_surface.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

namespace kelvanor::desk {

namespace {

using State = std::shared_ptr<PlotPointerState>;

void apply_click(PlotPointerState& state, float x) {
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

// A press that travels this far is a drag: the click its release makes does not move the cursor.
constexpr float drag_threshold_px = 3.0F;

void apply_move(PlotPointerState& state, const kui::MouseMoveEvent& event) {
    if (state.pan && event.pressed_button) {
        if (std::abs(event.position.x - state.pan->press_x) >= drag_threshold_px)
            state.suppress_next_click = true;
        if (auto moved = plot_drag_pan(*state.pan, event.position.x, state.range, state.surface))
            state.range = moved;
    }
    const PlotMoveInput input{.plot_id = state.plot_id,
                              .button_pressed = event.pressed_button.has_value(),
                              .dragging = state.pan.has_value(),
                              .range = state.range};
    if (auto hover = plot_hover_after_move(state.hover, input, state.surface, event.position.x))
        state.hover = *hover;
}

// A press of the left or middle button starts a pan drag; a release ends it.
kui::MouseHandler<kui::MouseDownEvent> start_pan(const State& state) {
    return [state](const kui::MouseDownEvent& event, kui::Window&, kui::App&) {
        if (state->range)
            state->pan = PlotPanDrag{.press_x = event.position.x, .press_range = *state->range};
    };
}

kui::MouseHandler<kui::MouseUpEvent> end_pan(const State& state) {
    return [state](const kui::MouseUpEvent&, kui::Window&, kui::App&) { state->pan.reset(); };
}

// Runs a handler's change and hands it to the owner of the state.
template <class Change>
void changing(PlotPointerState& state, kui::App& app, Change&& change) {
    if (!state.on_change) {
        change();
        return;
    }
    PlotPointerState before = state;
    before.on_change = nullptr;
    change();
    state.on_change(before, state, app);
}

void set_range(PlotPointerState& state, std::optional<VisibleXRange> range, kui::Window& window,
               kui::App& app) {
    if (!range)
        return;
    changing(state, app, [&] { state.range = range; });
    window.refresh();
}

}  // namespace

kui::Div plot_pointer_surface(std::shared_ptr<PlotPointerState> state) {
    return kui::div()
        .absolute()
        .size_full()
        .child(kui::canvas([state](kui::Bounds bounds, kui::Window&, kui::App&) {
                   state->surface = {.left = bounds.left(), .width = bounds.size.width};
               }).size_full())
        .on_click([state](const kui::ClickEvent& event, kui::Window& window, kui::App& app) {
            if (!event.up)
                return;
            changing(*state, app, [&] { apply_click(*state, event.up->position.x); });
            window.refresh();
        })
        .on_mouse_move(
            [state](const kui::MouseMoveEvent& event, kui::Window& window, kui::App& app) {
                changing(*state, app, [&] { apply_move(*state, event); });
                window.refresh();
            })
        .on_hover([state](bool hovered, kui::Window& window, kui::App& app) {
            // Leaving gives up this plot's own hover; another plot's hover stays.
            if (hovered || state->hover.owner != state->plot_id)
                return;
            changing(*state, app, [&] { state->hover = CursorHover{}; });
            window.refresh();
        })
        .on_mouse_down(kui::MouseButton::left, start_pan(state))
        .on_mouse_down(kui::MouseButton::middle, start_pan(state))
        .on_mouse_up(kui::MouseButton::left, end_pan(state))
        .on_mouse_up(kui::MouseButton::middle, end_pan(state))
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
