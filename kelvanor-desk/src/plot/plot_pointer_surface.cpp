#include "kelvanor-desk/plot/plot_pointer_surface.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/window.hpp"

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

void apply_move(PlotPointerState& state, const kui::MouseMoveEvent& event) {
    if (state.pan) {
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

void set_range(PlotPointerState& state, std::optional<VisibleXRange> range, kui::Window& window) {
    if (!range)
        return;
    state.range = range;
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
        .on_click([state](const kui::ClickEvent& event, kui::Window& window, kui::App&) {
            if (!event.up)
                return;
            apply_click(*state, event.up->position.x);
            window.refresh();
        })
        .on_mouse_move([state](const kui::MouseMoveEvent& event, kui::Window& window, kui::App&) {
            apply_move(*state, event);
            window.refresh();
        })
        .on_mouse_down(kui::MouseButton::middle,
                       [state](const kui::MouseDownEvent& event, kui::Window&, kui::App&) {
                           if (state->range)
                               state->pan = PlotPanDrag{.press_x = event.position.x,
                                                        .press_range = *state->range};
                       })
        .on_mouse_up(kui::MouseButton::middle, [state](const kui::MouseUpEvent&, kui::Window&,
                                                       kui::App&) { state->pan.reset(); })
        .on_scroll_wheel(
            [state](const kui::ScrollWheelEvent& event, kui::Window& window, kui::App&) {
                const PlotWheelInput input{.range = state->range,
                                           .line_height = window.line_height(),
                                           .wheel_scrolls = state->wheel_scrolls};
                set_range(*state, plot_wheel(event, input, state->surface), window);
            })
        .on_pinch([state](const kui::PinchEvent& event, kui::Window& window, kui::App&) {
            set_range(*state,
                      plot_pinch(event.delta, event.position.x, state->range, state->surface),
                      window);
        });
}

}  // namespace kelvanor::desk
