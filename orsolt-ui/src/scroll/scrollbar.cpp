/*
 * Draws scroll bars over a scrolling area and turns pointer input on them into scroll offsets.
 * Each frame, prepaint computes the geometry and look of the bars that are needed and stores them
 * as records; paint then draws those records and registers the listeners for them. State shared by
 * frames, listeners and the fade timer lives in the window's element state: the last offset seen,
 * the last scroll time, hover and drag. Offsets run from 0 at the start down to container minus
 * content, a negative number, at the end.
 */
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/fatal.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orsolt::ui {

namespace {

float along(kui::Point p, SingleAxis axis) {
    return axis == SingleAxis::horizontal ? p.x : p.y;
}
float along(kui::Size s, SingleAxis axis) {
    return axis == SingleAxis::horizontal ? s.width : s.height;
}
float origin_along(kui::Bounds b, SingleAxis axis) {
    return along(b.origin, axis);
}
kui::Point with_along(kui::Point p, SingleAxis axis, float value) {
    if (axis == SingleAxis::horizontal)
        p.x = value;
    else
        p.y = value;
    return p;
}

// A box of `length` along the axis from `start`, and `thickness` across from `across`.
kui::Bounds axis_box(SingleAxis axis, float start, float length, float across, float thickness) {
    if (axis == SingleAxis::horizontal)
        return {{start, across}, {length, thickness}};
    return {{across, start}, {thickness, length}};
}

float seconds_since(kui::Instant then, kui::Instant now) {
    return std::chrono::duration<float>(now - then).count();
}

// Scales a design length to the window's root size: when rem is twice design_px_per_rem, the
// length doubles.
float px_at_rem(float px, float rem) {
    return px / design::design_px_per_rem * rem;
}

}  // namespace

ScrollbarShow theme_scrollbar_show(const kui::App& app) {
    // A desktop that hides scroll bars until used gets them while scrolling; the others also
    // show them under the pointer.
    return Theme::global(app).scrollbar_display == ScrollbarDisplay::scrolling
               ? ScrollbarShow::WhileScrolling
               : ScrollbarShow::OnHover;
}

// Returns nothing when the axis needs no bar. For a container of 200 and content of 800 with no
// end margin, the proportional thumb is 200 / 800 * 200 = 50 long, if the minimum does not exceed
// that. At offset -300 the scrolled fraction is 300 / 600 = 0.5, so the thumb starts at (200 - 50)
// * 0.5 = 75.
std::optional<ScrollbarAxisGeometry> scrollbar_axis_geometry(SingleAxis axis,
                                                             ScrollbarAxis field_axis,
                                                             kui::Bounds bounds,
                                                             kui::Size content_size,
                                                             kui::Point offset, float rem) {
    float c = along(content_size, axis);
    float v = along(bounds.size, axis);
    // Overflow under 0.005 px is treated as layout rounding and gets no bar. Past this test c - v
    // is above zero, which the division for the fraction below relies on.
    if (std::round((c - v) * 100) <= 0)
        return std::nullopt;
    float thickness = px_at_rem(scrollbar_thickness_px, rem);
    float inset = px_at_rem(scrollbar_edge_inset_px, rem);
    ScrollbarAxisGeometry g;
    g.axis = axis;
    g.content = c;
    g.container = v;
    // The horizontal bar stops short of the corner where a vertical one would run.
    g.end_margin =
        axis == SingleAxis::horizontal && field_axis == ScrollbarAxis::Both ? thickness : 0;
    float track = std::max(v - g.end_margin, 0.f);
    if (track == 0)
        return std::nullopt;
    // The minimum length is itself capped at half the track, so in a very short container the
    // thumb still has room to travel.
    g.thumb_length =
        std::max(v / c * track, std::min(track / 2, px_at_rem(scrollbar_min_thumb_px, rem)));
    g.bar = axis == SingleAxis::horizontal
                ? kui::Bounds{{bounds.left(), bounds.bottom() - thickness},
                              {bounds.size.width, thickness}}
                : kui::Bounds{{bounds.right() - thickness, bounds.top()},
                              {thickness, bounds.size.height}};
    // An offset outside the scroll range is held to the ends, so the thumb never leaves its track.
    float fraction = std::clamp(-along(offset, axis) / (c - v), 0.f, 1.f);
    g.thumb_start = (track - g.thumb_length) * fraction;
    // At most a quarter of the thumb is cut from each end, so at least half its length remains to
    // be grabbed.
    g.end_gap = std::min(g.thumb_length / 4, inset);
    float far = axis == SingleAxis::horizontal ? g.bar.bottom() : g.bar.right();
    g.thumb_hit = axis_box(axis, origin_along(g.bar, axis) + g.thumb_start + g.end_gap,
                           g.thumb_length - 2 * g.end_gap, far - inset - thickness, thickness);
    return g;
}

// The tenth power keeps the bar almost opaque for most of the fade and then drops it quickly. Past
// the delay, 0.5 s gives about 0.999, 0.9 s about 0.65, and 1 s gives 0.
float scrollbar_fade_opacity(float seconds) {
    if (seconds < scrollbar_fade_delay_s)
        return 1;
    return std::clamp(1 - std::pow(seconds - scrollbar_fade_delay_s, 10.f), 0.f, 1.f);
}

Scrollbar::Scrollbar(std::shared_ptr<ScrollbarHandle> handle, kui::ElementId id)
    : id_(std::move(id)), handle_(std::move(handle)) {}

// A mode set on this bar wins over the theme's. The theme is read either way, because the argument
// of value_or is evaluated first.
ScrollbarShow Scrollbar::mode(const kui::App& app) const {
    return show_.value_or(theme_scrollbar_show(app));
}

// Absolute and full size, so the bar covers its parent without taking room from its siblings.
kui::LayoutId Scrollbar::request_layout(kui::Window& window, kui::App&) {
    kui::Style style;
    style.position = kui::Position::absolute;
    style.size = {kui::Length(kui::relative(1)), kui::Length(kui::relative(1))};
    style.flex_grow = 1;
    style.flex_shrink = 1;
    return window.request_layout(style, {});
}

namespace {

// What the look depends on besides the stored state. One value serves all axes of a frame, with
// just the axis changed between them.
struct LookInput {
    SingleAxis axis;
    ScrollbarShow mode;
    bool offset_moved;
    kui::Instant now;
    float rem;
};

kui::Hsla hover_fill(bool over_thumb) {
    return design::design_color(over_thumb ? "unchecked" : "border");
}

ScrollbarThumbLook look_of(kui::Hsla fill, float thickness, bool animate = false) {
    ScrollbarThumbLook look;
    look.fill = fill;
    look.thickness = thickness;
    look.animate = animate;
    return look;
}

// The order of the tests is the priority: a drag beats hovering, which beats a fresh scroll, then
// the Always mode, then the fade. It also writes to the state, renewing the scroll time under the
// pointer and marking a fade timer as pending, so it should run once per axis and frame, in
// prepaint.
ScrollbarThumbLook thumb_look(ScrollbarState& s, const LookInput& in) {
    float thin = design::design_geometry("scroll_thumb") * in.rem;
    float wide = design::design_geometry("scroll_thumb_hover") * in.rem;
    bool over_bar = s.pointer_over_bar == in.axis;
    bool over_thumb = s.pointer_over_thumb == in.axis;
    if (s.dragging_axis == in.axis)
        return look_of(design::design_color("unchecked"), wide);
    if (in.mode == ScrollbarShow::OnHover && (over_bar || over_thumb))
        return look_of(hover_fill(over_thumb), wide);
    if (in.offset_moved)
        return look_of(design::design_color("border"), thin);
    if (in.mode == ScrollbarShow::Always)
        return look_of(hover_fill(over_thumb), over_thumb ? wide : thin);
    kui::Hsla transparent{};
    // A bar that has never been scrolled or hovered has no time to fade from, and stays invisible.
    if (!s.last_scroll_at)
        return look_of(transparent, thin);
    if (over_bar) {
        // Hovering keeps the bar alive.
        s.last_scroll_at = in.now;
        return look_of(hover_fill(over_thumb), wide);
    }
    float t = seconds_since(*s.last_scroll_at, in.now);
    kui::Hsla rest = design::design_color("border");
    if (t < scrollbar_fade_delay_s) {
        ScrollbarThumbLook look = look_of(rest, thin);
        // One timer serves both axes, since its refresh redraws the whole window. It waits just
        // the rest of the delay: 0.2 s after a scroll, that is the delay less 0.2 s.
        if (!s.fade_timer_pending) {
            s.fade_timer_pending = true;
            look.start_fade_timer_s = scrollbar_fade_delay_s - t;
        }
        return look;
    }
    if (t < scrollbar_fade_end_s) {
        // Only this stretch asks for animation frames; before it the look is constant and the
        // timer is enough.
        rest.a *= scrollbar_fade_opacity(t);
        return look_of(rest, thin, true);
    }
    return look_of(transparent, thin);
}

// Wakes the window when the fade is due. If scrolling went on meanwhile, the next thumb_look finds
// the delay not yet over and starts another timer for the remainder.
void start_fade_timer(float wait_s, const std::shared_ptr<ScrollbarState>& state,
                      kui::Window& window) {
    auto wait = std::chrono::duration_cast<kui::Duration>(std::chrono::duration<float>(wait_s));
    window
        .spawn([state, wait](kui::AsyncWindow w) -> kui::Task<> {
            co_await w.app->foreground().timer(wait);
            // Cleared before the refresh, so that the frame it causes can start a new timer.
            state->fade_timer_pending = false;
            // The window may be gone by now; then the fade's first frame is simply not drawn.
            (void)w.update([](kui::Window& win, kui::App&) { win.refresh(); });
        })
        .detach();
}

}  // namespace

void Scrollbar::prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    window.insert_hitbox(bounds.intersect(window.content_mask()));
    // Held by shared pointer because listeners and the timer keep using the state after this
    // element's frame.
    state_ = window.element_state<std::shared_ptr<ScrollbarState>>(
        kui::ElementId("scrollbar-state"), [&app] {
            auto s = std::make_shared<ScrollbarState>();
            s->last_drag_update = app.clock().now();
            return s;
        });
    kui::Size content = handle_->content_size();
    kui::Point offset = handle_->offset();
    std::vector<SingleAxis> axes;
    if (axis_ == ScrollbarAxis::Vertical)
        axes = {SingleAxis::vertical};
    else if (axis_ == ScrollbarAxis::Horizontal)
        axes = {SingleAxis::horizontal};
    else
        axes = {SingleAxis::horizontal, SingleAxis::vertical};
    float rem = window.rem_size();
    // The offset comparison is true only until paint stores the new offset, so prepaint has to
    // come first. The axis given here is a placeholder, set per bar in the loop.
    LookInput in{SingleAxis::vertical, mode(app), offset != state_->last_seen_offset,
                 app.clock().now(), rem};
    float inset = px_at_rem(scrollbar_edge_inset_px, rem);
    records_.clear();
    for (SingleAxis axis : axes) {
        auto g = scrollbar_axis_geometry(axis, axis_, bounds, content, offset, rem);
        if (!g)
            continue;
        in.axis = axis;
        AxisRecord record{*g, {}, thumb_look(*state_, in), 0, {}};
        float far = axis == SingleAxis::horizontal ? g->bar.bottom() : g->bar.right();
        // The drawn thumb is placed from the outer edge, so a widening thumb grows inwards. Its
        // thickness follows the look, while the hit box keeps a fixed one, so the grab area does
        // not change on hover.
        record.thumb =
            axis_box(axis, origin_along(g->thumb_hit, axis), along(g->thumb_hit.size, axis),
                     far - inset - record.look.thickness, record.look.thickness);
        record.radius = design::design_geometry("scroll_radius") * rem;
        // Clipped to the content mask, so a part of the bar that is cut from view does not change
        // the cursor.
        record.bar_hitbox = window.insert_hitbox(g->bar.intersect(window.content_mask()));
        if (record.look.start_fade_timer_s)
            start_fade_timer(*record.look.start_fade_timer_s, state_, window);
        if (record.look.animate)
            window.request_animation_frame();
        records_.push_back(record);
    }
}

void Scrollbar::paint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    ScrollbarShow m = mode(app);
    kui::Instant now = app.clock().now();
    ScrollbarState& s = *state_;
    // Worked out before the offset check below, so a faded bar that has just been scrolled becomes
    // active on the next frame, which that check requests.
    bool active =
        s.dragging_axis || m == ScrollbarShow::Always ||
        (s.last_scroll_at && seconds_since(*s.last_scroll_at, now) < scrollbar_fade_end_s);
    kui::Point offset = handle_->offset();
    if (offset != s.last_seen_offset) {
        // Every paint during scrolling renews the fade.
        s.last_seen_offset = offset;
        s.last_scroll_at = now;
        window.refresh();
    }
    // The listeners divide by this rate to get their interval, so zero has to stop here.
    if (drag_updates_per_second_ == 0)
        kui::fatal("BUG: a scrollbar needs a drag update rate above 0");
    window.push_content_mask(bounds.intersect(window.content_mask()));
    bool square = Theme::global(app).radius == 0;
    for (const AxisRecord& record : records_) {
        float radius = square ? 0 : record.radius;
        window.set_cursor_style(kui::CursorStyle::arrow, record.bar_hitbox);
        window.paint_quad(kui::QuadPrimitive{
            record.thumb, kui::Corners<kui::Pixels>::all(radius), record.look.fill, {}, {}});
        register_listeners(record, m, active, bounds, window);
    }
    window.pop_content_mask();
}

// Runs once per bar and paint. The closures copy the geometry of that paint, so pointer positions
// are measured against the bar as it was last drawn.
void Scrollbar::register_listeners(const AxisRecord& record, ScrollbarShow m, bool active,
                                   kui::Bounds bounds, kui::Window& window) {
    auto state = state_;
    auto handle = handle_;
    const ScrollbarAxisGeometry g = record.geometry;
    SingleAxis axis = g.axis;
    float travel = g.container - g.end_margin - g.thumb_length;  // V - E - L
    float range = g.container - g.content;                       // V - C, at most 0
    // Whole milliseconds: a rate of 60 gives 16 ms.
    auto interval = std::chrono::milliseconds(1000 / drag_updates_per_second_);
    float threshold = px_at_rem(scrollbar_drag_threshold_px, window.rem_size());
    // With no travel the answer is 0, which avoids a division by zero and leaves the offset at the
    // start.
    auto fraction = [travel](float distance) {
        return travel > 0 ? std::clamp(distance / travel, 0.f, 1.f) : 0.f;
    };

    // Does no scrolling itself; it notices that the offset has changed and restarts the fade. With
    // two bars, the second listener finds the offset already recorded and does nothing.
    window.on_scroll_wheel([state, handle, bounds](const kui::ScrollWheelEvent& e,
                                                   kui::DispatchPhase phase, kui::Window& w,
                                                   kui::App& app) {
        if (phase != kui::DispatchPhase::bubble || !bounds.contains(e.position))
            return;
        if (handle->offset() != state->last_seen_offset) {
            state->last_seen_offset = handle->offset();
            state->last_scroll_at = app.clock().now();
            w.refresh();
        }
    });

    // Outside the hover mode, a bar that has faded out registers no press listener, so clicks
    // there reach the content beneath.
    if (m == ScrollbarShow::OnHover || active) {
        window.on_mouse_down([state, handle, g, fraction, range](const kui::MouseDownEvent& e,
                                                                 kui::DispatchPhase phase,
                                                                 kui::Window& w, kui::App&) {
            if (phase != kui::DispatchPhase::bubble || !g.bar.contains(e.position))
                return;
            w.stop_propagation();
            float pointer = along(e.position, g.axis);
            if (g.thumb_hit.contains(e.position)) {
                handle->start_drag();
                // Remembers where in the hit box the thumb was taken, so it does not jump to the
                // pointer when the drag starts.
                state->grab_offset = with_along(state->grab_offset, g.axis,
                                                pointer - origin_along(g.thumb_hit, g.axis));
                state->dragging_axis = g.axis;
                w.refresh();
                return;
            }
            // A click on the track puts the thumb's centre under the pointer.
            float f = fraction(pointer - origin_along(g.bar, g.axis) - g.thumb_length / 2);
            // With the 200 and 800 above, a press 100 along the bar puts the thumb's start at 100
            // - 25 = 75 of 150, so the offset becomes 0.5 * -600 = -300.
            float value = std::clamp(f * range, range, 0.f);
            handle->set_offset(with_along(handle->offset(), g.axis, value));
            w.refresh();
        });
    }

    bool hover_mode = m == ScrollbarShow::OnHover;
    // Follows hover for this bar and moves the content during a drag. The state has one hover slot
    // for both axes, so a listener clears it only if it holds its own axis.
    window.on_mouse_move(
        [=](const kui::MouseMoveEvent& e, kui::DispatchPhase, kui::Window& w, kui::App& app) {
            kui::Instant now = app.clock().now();
            bool notify = false;
            if ((hover_mode || active) && g.bar.contains(e.position)) {
                state->pointer_over_bar = axis;
                // Resting on the bar counts as scrolling, which holds off the fade for as long as
                // the pointer keeps moving there.
                state->last_scroll_at = now;
            } else if (state->pointer_over_bar == axis) {
                state->pointer_over_bar.reset();
                notify = true;
            }
            bool in_thumb = g.thumb_hit.contains(e.position);
            if (in_thumb && state->pointer_over_thumb != axis) {
                // Renews the fade only for a bar still on show, so merely crossing the thumb's
                // place does not bring a faded one back.
                bool shown = state->dragging_axis ||
                             (state->last_scroll_at &&
                              seconds_since(*state->last_scroll_at, now) < scrollbar_fade_end_s);
                if (shown)
                    state->last_scroll_at = now;
                state->pointer_over_thumb = axis;
                notify = true;
            } else if (!in_thumb && state->pointer_over_thumb == axis) {
                state->pointer_over_thumb.reset();
                notify = true;
            }
            // There is no test that the pointer is on the bar, so a drag goes on when the pointer
            // strays sideways. The button test keeps a move without the left button from
            // scrolling.
            if (state->dragging_axis == axis && e.pressed_button == kui::MouseButton::left) {
                w.stop_propagation();
                // Taking away the grab point, the bar's start and the end gap leaves the thumb's
                // new start, the inverse of how the hit box was placed.
                float f = fraction(along(e.position, axis) - along(state->grab_offset, axis) -
                                   origin_along(g.bar, axis) - g.end_gap);
                kui::Point current = handle->offset();
                kui::Point next = with_along(current, axis, std::clamp(range * f, range, 0.f));
                bool moved = std::abs(next.x - current.x) > threshold ||
                             std::abs(next.y - current.y) > threshold;
                // Limits how often a drag redraws. A skipped move loses nothing for the next one,
                // because each target comes from the pointer's absolute position and not from a
                // sum of steps.
                if (moved && now - state->last_drag_update > interval) {
                    handle->set_offset(next);
                    state->last_drag_update = now;
                    w.refresh();
                    return;
                }
            }
            if (notify)
                w.refresh();
        });

    // Ends the drag wherever the button is released, since the pointer may be far from the bar by
    // then.
    window.on_mouse_up([state, handle](const kui::MouseUpEvent&, kui::DispatchPhase phase,
                                       kui::Window& w, kui::App&) {
        if (phase != kui::DispatchPhase::bubble)
            return;
        handle->end_drag();
        state->dragging_axis.reset();
        w.refresh();
    });
}

}  // namespace orsolt::ui
