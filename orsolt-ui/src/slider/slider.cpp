/*
 * Draws a slider with one or two thumbs and turns pointer, keyboard and assistive input into
 * changes of a shared SliderState. render places the fill and the thumbs by the fractions it reads
 * from the state, and a canvas laid over the track writes the track's box back, which the press
 * handler needs to tell the thumbs of a range apart. A press marks the state as following the
 * pointer; listeners on the window then carry the drag and end it on release. A disabled slider is
 * drawn but registers neither the press, key nor drag handlers.
 */
#include "orsolt-ui/slider/slider.hpp"

#include <string>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {
namespace {

// Design pixels: the window's rem divided by 14.
kui::DefiniteLength design_px(float pixels) {
    // So 14 design pixels make one rem, and 7 make half of one.
    return kui::rems(pixels / 14);
}

// Gives a geometry token in design pixels, ready for sums with other sizes; design_px divides by
// 14 again.
float token(std::string_view name) {
    return design::design_geometry(name) * 14;
}

// The corners of the track and the thumbs' hit boxes: square under a square theme, else the
// caller's radius where one is set and fully round ends elsewhere.
kui::StyleRefinement track_corners(const kui::StyleRefinement& caller, bool square_theme) {
    // A radius far larger than half the track's thickness, which makes the ends fully round.
    const kui::AbsoluteLength round{kui::AbsoluteLength::Unit::rems, 999.F / 14};
    const kui::AbsoluteLength none{kui::AbsoluteLength::Unit::pixels, 0};
    // The square theme is tested first and so overrides a radius the caller set. Otherwise the
    // four corners are picked one by one, and a caller may set some and leave the rest round.
    auto pick = [&](const std::optional<kui::AbsoluteLength>& set) {
        return square_theme ? none : set.value_or(round);
    };
    const auto& c = caller.corner_radii;
    kui::StyleRefinement corners;
    corners.corner_radii = {pick(c.top_left), pick(c.top_right), pick(c.bottom_right),
                            pick(c.bottom_left)};
    return corners;
}

// A thumb's focus handle, kept by the window while the slider keeps being drawn.
struct ThumbFocus {
    kui::FocusHandle handle;
};

std::string thumb_name(const SliderValue& value, bool is_start) {
    // A single value is drawn as the end thumb, so without this test it would be announced as the
    // end of a range.
    if (!value.is_range())
        return "Value";
    return is_start ? "Start" : "End";
}

// The step has run by the time this returns: callers capture locals by reference and read their
// results right after.
void update_state(kui::App& app, const kui::Entity<SliderState>& state,
                  const std::function<void(SliderState&, kui::Context<SliderState>&)>& step) {
    app.update(state, [&](SliderState& s, kui::Context<SliderState>& cx) { step(s, cx); });
}

// Records the track's box into the state every layout, and while a pointer interaction of this
// slider runs, follows the pointer and ends it on any release in the window.
kui::AnyElement track_probe(kui::Entity<SliderState> state, bool horizontal, bool enabled) {
    auto probe = kui::canvas(
        [state](kui::Bounds b, kui::Window&, kui::App& app) {
            // Written without a notify, since this runs at layout and asking for a redraw here
            // would lead to another layout.
            app.update(state, [&](SliderState& s, kui::Context<SliderState>&) {
                s.bounds = {b.origin.x, b.origin.y, b.size.width, b.size.height};
            });
        },
        [state, horizontal, enabled](kui::Bounds, kui::Window& window, kui::App&) {
            // A disabled slider still records its box above; it just does not listen for the
            // pointer.
            if (!enabled)
                return;
            // The listeners sit on the window, so a drag goes on when the pointer leaves the thin
            // track.
            window.on_mouse_move([state, horizontal](const kui::MouseMoveEvent& e,
                                                     kui::DispatchPhase phase, kui::Window&,
                                                     kui::App& app) {
                const SliderState& now = state.read(app);
                // Requiring a pressed button means that a follow flag left over from an unseen
                // release moves nothing. The capture phase keeps one move from being handled
                // twice.
                if (phase != kui::DispatchPhase::capture || !e.pressed_button ||
                    !now.follows_pointer)
                    return;
                // The first move after a press on a thumb takes its side from pressed_thumb, which
                // is then reset; later moves go by drag_is_start. The side must be read before the
                // reset.
                const bool is_start = now.pressed_thumb.value_or(now.drag_is_start);
                update_state(app, state, [&](SliderState& s, kui::Context<SliderState>& cx) {
                    s.pressed_thumb.reset();
                    s.update_by_position(horizontal, e.position.x, e.position.y, is_start, cx);
                });
            });
            window.on_mouse_up([state](const kui::MouseUpEvent& e, kui::DispatchPhase phase,
                                       kui::Window&, kui::App& app) {
                // Runs for a left release anywhere in the window, so release is also called when
                // this slider was not being dragged.
                if (phase == kui::DispatchPhase::capture && e.button == kui::MouseButton::left)
                    update_state(app, state, [](SliderState& s, kui::Context<SliderState>& cx) {
                        s.pressed_thumb.reset();
                        s.follows_pointer = false;
                        s.release(cx);
                    });
            });
        });
    // Fills the bar exactly, which is what makes the recorded box the track's own.
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

}  // namespace

// Draws one thumb as a small knob centred in a larger hit box. The box carries the focus, input
// and accessibility handling, so it is easier to hit than the knob looks. fraction is the thumb's
// place along the track, from 0 to 1.
kui::Div Slider::render_thumb(float fraction, bool is_start, kui::Hsla colour,
                              const kui::StyleRefinement& corners, kui::Window& window,
                              kui::App& app) const {
    const SliderState& s = state_.read(app);
    const float hit = token("slider_hit");
    const float track = token("slider_track");
    const bool dragged = s.dragging && s.drag_is_start == is_start;
    // A single value is kept in current.end, so the start is read just for the start thumb of a
    // range.
    const float value = s.current.is_range() && is_start ? s.current.start : s.current.end;
    // Keyed by the state's id and the thumb's side, so that the handle lasts from frame to frame
    // and the two thumbs, or two sliders, do not share one. A new handle in each frame would lose
    // the focus.
    kui::FocusHandle focus =
        window
            .element_state<ThumbFocus>(
                kui::ElementId(
                    kui::SharedString(is_start ? "slider-focus-start" : "slider-focus-end"),
                    state_.id()),
                [] { return ThumbFocus{kui::FocusHandle()}; })
            .handle;
    const float dot = dragged ? token("slider_thumb_hover") : token("slider_thumb");
    auto knob = kui::div();
    knob.flex_shrink_0().rounded(kui::px(9999)).bg(colour).w(design_px(dot)).h(design_px(dot));
    // The hover size hangs on the group, so the knob grows as soon as the pointer enters the hit
    // box around it.
    if (!disabled_)
        knob.group_hover("slider-thumb", [](kui::StyleRefinement st) {
            st.w(kui::rems(token("slider_thumb_hover") / 14))
                .h(kui::rems(token("slider_thumb_hover") / 14));
            return st;
        });
    auto box = kui::div();
    box.id(kui::ElementId(kui::SharedString("slider-thumb"), is_start ? 1 : 0))
        .group("slider-thumb")
        .absolute()
        .w(design_px(hit))
        .h(design_px(hit))
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .role(kui::AccessRole::slider)
        .aria_label(kui::SharedString(thumb_name(s.current, is_start)))
        .aria_numeric_value(value)
        .aria_value_range(s.minimum, s.maximum)
        .aria_orientation(horizontal_ ? kui::AccessOrientation::horizontal
                                      : kui::AccessOrientation::vertical);
    // Assistive technology steps the value as the arrow keys do; a disabled slider refuses.
    box.on_access_action([state = state_, is_start, refuse = disabled_](kui::AccessAction action,
                                                                        kui::Window&, kui::App& a) {
        // Goes through handle_key like a real key press, with the same key names for both
        // orientations.
        const char* key = action == kui::AccessAction::increment ? "right" : "left";
        update_state(a, state, [&](SliderState& st, kui::Context<SliderState>& cx) {
            st.handle_key(key, is_start, refuse, cx);
        });
    });
    box.refine_style(corners);
    // Centres the hit box on the value. With a hit box of 16 and a track of 4 design pixels, the
    // margin of -8 puts its middle at the fraction, and (4 - 16) / 2 = -6 centres it across the
    // track.
    if (horizontal_)
        box.left(kui::relative(fraction)).ml(design_px(-hit / 2)).top(design_px((track - hit) / 2));
    else
        box.bottom(kui::relative(fraction))
            .mb(design_px(-hit / 2))
            .left(design_px((track - hit) / 2));
    // A disabled thumb cannot take the focus and has no key or press handler.
    if (!disabled_) {
        const auto state = state_;
        box.track_focus(focus)
            .on_key_down(
                [state, is_start](const kui::KeyDownEvent& e, kui::Window& w, kui::App& a) {
                    // Combinations with a modifier are left to shortcuts elsewhere.
                    if (e.keystroke.modifiers.any())
                        return;
                    bool handled = false;
                    update_state(a, state, [&](SliderState& st, kui::Context<SliderState>& cx) {
                        handled = st.handle_key(e.keystroke.key, is_start, false, cx);
                    });
                    // Keys the slider has no use for travel on to outer handlers.
                    if (handled)
                        w.stop_propagation();
                })
            .on_mouse_down(
                kui::MouseButton::left,
                [focus, state, is_start](const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
                    w.focus(focus);
                    // The first move drags this thumb, not the one nearer the press; the press
                    // alone starts no interaction, so its release commits nothing.
                    update_state(a, state, [&](SliderState& st, kui::Context<SliderState>&) {
                        st.pressed_thumb = is_start;
                        st.follows_pointer = true;
                    });
                    // Without this the press would reach the container's handler, which moves the
                    // value to the pointer at once.
                    w.stop_propagation();
                });
    }
    box.child(std::move(knob));
    // A thumb the pointer took shows its ring only while dragged; the keyboard's shows it always.
    const bool ring =
        !disabled_ && focus.is_focused(window) && (dragged || window.last_input_was_keyboard());
    return with_focus_ring(std::move(box), ring, 0, window, app);
}

// Builds, from the outside in, an outer box with the caller's style, a container that takes
// presses, the thin bar, and in it the fill, the thumbs and the probe.
kui::Div Slider::render(kui::Window& window, kui::App& app) && {
    const SliderState& s = state_.read(app);
    // The caller's background colours the fill and the caller's text colour the thumbs; a disabled
    // slider ignores both.
    const kui::Hsla fill_colour =
        disabled_ ? design::design_control_colors("slider", "disabled").foreground
                  : style_.background.value_or(
                        design::design_control_colors("slider", "normal").foreground);
    const kui::Hsla thumb_colour =
        disabled_ ? design::design_color("disabled_foreground")
                  : style_.text.color.value_or(design::design_color("foreground"));
    const bool square_theme = Theme::global(app).radius == 0;
    const kui::StyleRefinement corners = track_corners(style_, square_theme);
    // Copied out of the state, so the press handler below compares with the thumbs as this frame
    // drew them.
    const float start = s.start_fraction;
    const float end = s.end_fraction;

    auto fill = kui::div();
    fill.absolute().bg(fill_colour).rounded(kui::px(square_theme ? 0 : 9999));
    // Inset from both ends: a start of 0.2 and an end of 0.7 give 20% on one side and 30% on the
    // other, so the fill covers the half between the thumbs. The vertical case counts from the
    // bottom.
    if (horizontal_)
        fill.left(kui::relative(start)).right(kui::relative(1 - end)).h_full();
    else
        fill.bottom(kui::relative(start)).top(kui::relative(1 - end)).w_full();

    auto bar = kui::div();
    bar.id("slider-bar").relative_position().bg(design::design_color("border"));
    bar.refine_style(corners);
    if (horizontal_)
        bar.w_full().h(design_px(token("slider_track")));
    else
        bar.h_full().w(design_px(token("slider_track")));
    bar.child(std::move(fill));
    // Thumbs come after the fill so that they are painted over it, and the end thumb after the
    // start one, which puts it on top where they meet.
    if (s.current.is_range())
        bar.child(render_thumb(start, true, thumb_colour, corners, window, app));
    bar.child(render_thumb(end, false, thumb_colour, corners, window, app));
    bar.child(track_probe(state_, horizontal_, !disabled_));

    auto container = kui::div();
    container.id("slider-bar-container").flex().flex_row().items_center().flex_shrink_0();
    // As thick as the thumbs' hit boxes, so a press slightly beside the thin track still counts.
    if (horizontal_)
        container.w_full().h(design_px(token("slider_hit")));
    else
        container.h_full().w(design_px(token("slider_hit"))).justify_center();
    if (!disabled_) {
        const auto state = state_;
        const bool horizontal = horizontal_;
        container.on_mouse_down(
            kui::MouseButton::left, [state, horizontal, start, end](const kui::MouseDownEvent& e,
                                                                    kui::Window& w, kui::App& a) {
                const SliderState& now = state.read(a);
                bool is_start = false;
                if (now.current.is_range()) {
                    const auto& b = now.bounds;
                    // Window coordinates grow downwards while a vertical slider grows upwards, so
                    // its offset is measured from the bottom of the track.
                    const float offset =
                        horizontal ? e.position.x - b.x : b.y + b.height - e.position.y;
                    const float length = horizontal ? b.width : b.height;
                    // The midpoint between the thumbs decides which one moves. On a track of 200
                    // with thumbs at 0.2 and 0.6 it lies at 80: a press at 70 moves the start, one
                    // at 80 the end.
                    is_start = offset < length * (start + (end - start) / 2);
                }
                bool drags = false;
                update_state(a, state, [&](SliderState& st, kui::Context<SliderState>& cx) {
                    st.update_by_position(horizontal, e.position.x, e.position.y, is_start, cx);
                    // Both kinds of slider jump to the press, but just a single value then follows
                    // the pointer; a range is dragged by its thumbs.
                    drags = !st.current.is_range();
                    st.follows_pointer = drags;
                });
                // A single value's press starts its drag and is the slider's alone; a range's
                // track is no handle and lets the press go on to what lies beneath.
                if (drags)
                    w.stop_propagation();
            });
    }
    container.child(std::move(bar));

    auto outer = kui::div();
    outer.id(kui::ElementId(kui::SharedString("slider"), state_.id()))
        .flex()
        .flex_1()
        .items_center()
        .justify_center();
    // Set before the caller's style is applied, so a height of the caller's own replaces the
    // vertical default.
    if (horizontal_)
        outer.w_full();
    else
        outer.h(kui::rems(120.F / 14));
    // The caller's background and text colour went to the fill and the thumbs.
    const Theme& theme = Theme::global(app);
    outer.refine_style(style_);
    // Has to follow refine_style, which has just put the caller's background and text colour on
    // this box; left there, the background would fill the whole area around the track.
    outer.bg(kui::Hsla{}).text_color(theme_foreground(theme));
    outer.child(std::move(container));
    return outer;
}

}  // namespace orsolt::ui
