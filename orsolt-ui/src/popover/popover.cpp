// The popover element: its builder steps, its trigger that toggles the state, and the floating
// surface with the content view while the state is open.

#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The surface keeps this far from the trigger.
constexpr float surface_gap_rems = 4.f / 14;
// A surface that would cross an edge of the window is moved back to keep this far inside it, in
// rems (8 px at the 14 px root size).
constexpr float window_margin_rems = 8.f / 14;
// The room inside a surface drawn with the floating look (12 px at the 14 px root size).
constexpr float surface_padding_rems = 12.f / 14;

bool top_corner(kui::Corner c) {
    return c == kui::Corner::top_left || c == kui::Corner::top_right ||
           c == kui::Corner::top_center;
}

// The point of the measured box the surface's anchor lies on. The box is the trigger's moved
// down by its height, so its top is the trigger's bottom edge and its top less its height the
// trigger's top edge.
kui::Point anchor_point(kui::Corner anchor, kui::Bounds measured) {
    const float x = measured.origin.x;
    const float y = measured.origin.y;
    const float w = measured.size.width;
    const float h = measured.size.height;
    switch (anchor) {
        case kui::Corner::top_left:
            return {x, y};
        case kui::Corner::top_right:
            return {x + w, y};
        case kui::Corner::bottom_left:
            return {x, y - h};
        case kui::Corner::bottom_right:
            return {x + w, y - h};
        case kui::Corner::top_center:
            return {x + w / 2, y};
        case kui::Corner::bottom_center:
            return {x + w / 2, y - h};
    }
    return {x, y};
}

// An empty box the trigger's size just below it, that remembers where it was laid out. The
// first measurement asks for another frame, so a popover open from its start shows in the next
// one; a trigger that moved under an open surface does too, so the surface follows it.
kui::AnyElement trigger_measure(const kui::Entity<PopoverState>& state) {
    auto measure = kui::canvas(
        [state](kui::Bounds bounds, kui::Window& window, kui::App& app) {
            app.update(state, [&](PopoverState& s, kui::Context<PopoverState>&) {
                const bool first = !s.bounds_measured;
                const bool moved = s.trigger_bounds != bounds;
                s.trigger_bounds = bounds;
                s.bounds_measured = true;
                if (first || (moved && s.open))
                    window.refresh();
            });
        },
        nullptr);
    measure.absolute().top(kui::relative(1)).left(kui::px(0)).w_full().h_full();
    return kui::into_any(std::move(measure));
}

bool is_fraction(const std::optional<kui::Length>& length) {
    return length && !length->is_auto &&
           length->definite.kind == kui::DefiniteLength::Kind::fraction;
}

// A button sized as a fraction of the space it is drawn in (a field as wide as its column) gets
// that space: the box around it, which is the box measured, fills the popover in that axis.
void give_room_to(const Button& button, kui::Div& anchor) {
    const auto& size = button.style_refinement().size_value;
    if (is_fraction(size.width))
        anchor.w_full();
    if (is_fraction(size.height))
        anchor.h_full();
}

}  // namespace

kui::Div floating_surface(kui::Div element, const kui::App& app) {
    return std::move(element)
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"))
        .border(kui::rems(1.f / 14))
        .border_color(design::design_color("border"))
        .shadow(design::design_floating_shadow(
            app.try_global<Theme>() ? Theme::global(app).font_size : 14.f))
        .rounded(kui::px(theme_radius_px(app)));
}

Popover::Popover(kui::SharedString id) : id_(std::move(id)) {}

void Popover::drop_trigger() {
    trigger_.reset();
    trigger_builder_.reset();
    trigger_button_.reset();
}
Popover&& Popover::trigger(kui::AnyElement element) && {
    drop_trigger();
    trigger_ = std::move(element);
    return std::move(*this);
}
Popover&& Popover::trigger(PopoverTriggerBuilder build) && {
    drop_trigger();
    trigger_builder_ = std::move(build);
    return std::move(*this);
}
Popover&& Popover::trigger(Button button) && {
    drop_trigger();
    trigger_button_ = std::move(button);
    return std::move(*this);
}
Popover&& Popover::content(PopoverContentBuilder builder) && {
    content_ = std::make_shared<const PopoverContentBuilder>(std::move(builder));
    return std::move(*this);
}
Popover&& Popover::child(kui::AnyElement element) && {
    children_.push_back(std::move(element));
    return std::move(*this);
}
Popover&& Popover::track_focus(const kui::FocusHandle& handle) && {
    focus_target_ = handle;
    return std::move(*this);
}
Popover&& Popover::style(kui::StyleRefinement refinement) && {
    style_ = std::move(refinement);
    return std::move(*this);
}
Popover&& Popover::on_open_change(PopoverOpenChange callback) && {
    on_open_change_ = std::make_shared<const PopoverOpenChange>(std::move(callback));
    return std::move(*this);
}
Popover&& Popover::anchor(kui::Corner corner) && {
    anchor_ = corner;
    return std::move(*this);
}
Popover&& Popover::mouse_button(kui::MouseButton button) && {
    mouse_button_ = button;
    return std::move(*this);
}
Popover&& Popover::default_open(bool open) && {
    default_open_ = open;
    return std::move(*this);
}
Popover&& Popover::open(bool open) && {
    forced_open_ = open;
    return std::move(*this);
}
Popover&& Popover::appearance(bool on) && {
    appearance_ = on;
    return std::move(*this);
}
Popover&& Popover::close_on_outside_press(bool on) && {
    close_on_outside_press_ = on;
    return std::move(*this);
}

kui::Entity<PopoverState> Popover::state(const kui::SharedString& id, kui::Window& window,
                                         kui::App& app, bool open_at_start) {
    struct Kept {
        kui::Entity<PopoverState> state;
    };
    return window
        .element_state<Kept>(kui::ElementId(id),
                             [&] {
                                 PopoverState made;
                                 made.open = open_at_start;
                                 return Kept{app.new_entity_with(std::move(made))};
                             })
        .state;
}

kui::AnyView Popover::content_view(const kui::Entity<PopoverState>& state,
                                   const PopoverContentBuilder& builder, kui::Window& window,
                                   kui::App& app) {
    if (const auto& kept = app.read(state).content_view)
        return *kept;
    PopoverContent made = builder(window, app);
    app.update(state, [&](PopoverState& s, kui::Context<PopoverState>&) {
        s.content_view = made.view;
        s.content_focus = made.focus;
    });
    if (made.focus)
        window.focus(*made.focus);
    return made.view;
}

kui::AnyElement Popover::render(kui::Window& window, kui::App& app) && {
    return kui::into_any(std::move(*this).render_wrapper(window, app));
}

kui::Div Popover::render_wrapper(kui::Window& window, kui::App& app) && {
    // Without a trigger nothing opens it: nothing is shown, whatever its state.
    if (!trigger_ && !trigger_builder_ && !trigger_button_) {
        auto empty = kui::div();
        empty.id("empty");
        return empty;
    }
    kui::Entity<PopoverState> state = Popover::state(id_, window, app, default_open_);
    app.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
        // The callback of this frame's popover: one drawn without any leaves none behind.
        s.on_open_change = on_open_change_;
        if (forced_open_ && s.open != *forced_open_) {
            s.open = *forced_open_;
            if (s.open)
                GlobalState::global_mut(cx.app()).open_popup(s.focus_handle);
            else
                GlobalState::global_mut(cx.app()).close_popup(s.focus_handle);
        }
    });
    const bool open = app.read(state).open;
    auto root = kui::div();
    root.id(id_).flex().flex_col().items_start().refine_style(base_style_);
    if (focus_target_)
        root.track_focus(*focus_target_);
    // The surface hangs from the trigger, so the trigger's box is its containing block.
    auto anchor = kui::div();
    anchor.relative_position();
    if (trigger_builder_)
        trigger_ = (*trigger_builder_)(open);
    if (trigger_button_) {
        give_room_to(*trigger_button_, anchor);
        const bool selected = open || trigger_button_->is_selected();
        trigger_ =
            kui::into_any(std::move(*trigger_button_).selected(selected).render(window, app));
    }
    anchor.child(std::move(*trigger_));
    anchor.child(trigger_measure(state));
    listen_for_trigger_presses(anchor, state, open);
    const PopoverState& s = app.read(state);
    if (s.open && s.bounds_measured && content_)
        anchor.child(placed_surface(state, s.trigger_bounds, window, app));
    root.child(std::move(anchor));
    return root;
}

// The surface in the window's top layer, its anchor corner on the trigger's edge a gap away,
// moved inside the window by the margin where it would cross an edge.
kui::AnyElement Popover::placed_surface(const kui::Entity<PopoverState>& state,
                                        kui::Bounds measured, kui::Window& window, kui::App& app) {
    const float gap = surface_gap_rems * window.rem_size();
    kui::Div panel = surface(state, window, app);
    if (top_corner(anchor_))
        panel.mt(kui::px(gap));
    else
        panel.mb(kui::px(gap));
    // Laid out in a box as wide as the window, so the surface takes its own width however
    // narrow the trigger; the box paints nothing.
    auto room = kui::div();
    room.absolute().left(kui::px(0)).top(kui::px(0)).w(kui::px(window.viewport_size().width));
    return kui::into_any(
        kui::deferred(std::move(room).child(
                          kui::anchored()
                              .position(anchor_point(anchor_, measured))
                              .anchor(anchor_)
                              .margin(window.rem_size() * window_margin_rems)
                              .snap_to_window()
                              .child(kui::div().relative_position().child(std::move(panel)))))
            .priority(1));
}

void Popover::listen_for_trigger_presses(kui::Div& anchor, const kui::Entity<PopoverState>& state,
                                         bool shown_open) {
    // A press toggles what this frame shows: the state is set back to that and then toggled.
    // So the press itself opens the panel while the button is still down, and a press on the
    // trigger of an open popover closes it, though its press outside the panel closed it a moment
    // before (the owner then hears "closed" twice).
    anchor.on_mouse_down(mouse_button_, [state, shown_open](const kui::MouseDownEvent&,
                                                            kui::Window& w, kui::App& a) {
        w.stop_propagation();
        // The press is the trigger's alone: a surface it opens may lie under the pointer (moved up
        // over a trigger near the window's bottom), and the release must click nothing there.
        w.take_press();
        a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
            s.open = shown_open;
            if (shown_open)
                GlobalState::global_mut(cx.app()).open_popup(s.focus_handle);
            else
                GlobalState::global_mut(cx.app()).close_popup(s.focus_handle);
            s.toggle_open(w, cx);
        });
        w.refresh();
    });
    // A focused trigger button takes Enter or Space as a click, without a press: the keyboard
    // opens and closes the popover too.
    if (mouse_button_ == kui::MouseButton::left)
        anchor.on_click([state](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
            if (!e.is_keyboard())
                return;
            a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                s.toggle_open(w, cx);
            });
        });
}

kui::Div Popover::surface(const kui::Entity<PopoverState>& state, kui::Window& window,
                          kui::App& app) {
    kui::AnyView view = content_view(state, *content_, window, app);
    auto surface = kui::div();
    if (appearance_)
        surface = floating_surface(std::move(surface), app).p(kui::rems(surface_padding_rems));
    // The content view, then the popover's own children below it.
    surface.id("content")
        .flex()
        .flex_col()
        .key_context("Popover")
        .track_focus(app.read(state).focus_handle)
        .block_mouse();
    if (style_)
        surface.refine_style(*style_);
    // Escape closes the popover; every other action goes on to the elements around it.
    surface.on_action<ui::Cancel>([state](const ui::Cancel&, kui::Window& w, kui::App& a) {
        a.update(state,
                 [&](PopoverState& st, kui::Context<PopoverState>& cx) { st.dismiss(w, cx); });
    });
    // A press anywhere else closes the popover and still reaches what it fell on.
    if (close_on_outside_press_)
        surface.on_mouse_down_out([state](const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
            a.update(state,
                     [&](PopoverState& st, kui::Context<PopoverState>& cx) { st.dismiss(w, cx); });
        });
    surface.child(view);
    for (kui::AnyElement& extra : children_)
        surface.child(std::move(extra));
    return surface;
}

}  // namespace orsolt::ui
