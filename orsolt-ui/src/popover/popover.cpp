// The popover element: its builder steps, its trigger that toggles the state, and the floating
// surface with the content view while the state is open.

#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The surface keeps this far from the trigger and from the window's edges.
constexpr float surface_gap_rems = 4.f / 14;
// The surface keeps this far inside the window's edges, in rems (8 px at the 14 px root size).
constexpr float window_margin_rems = 8.f / 14;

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

Popover&& Popover::trigger(kui::AnyElement element) && {
    trigger_ = std::move(element);
    return std::move(*this);
}
Popover&& Popover::trigger(PopoverTriggerBuilder build) && {
    trigger_builder_ = std::move(build);
    return std::move(*this);
}
Popover&& Popover::content(PopoverContentBuilder builder) && {
    content_ = std::make_shared<const PopoverContentBuilder>(std::move(builder));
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

kui::Entity<PopoverState> Popover::state(const kui::SharedString& id, kui::Window& window,
                                         kui::App& app) {
    struct Kept {
        kui::Entity<PopoverState> state;
    };
    return window
        .element_state<Kept>(kui::ElementId(id),
                             [&] { return Kept{app.new_entity_with(PopoverState{})}; })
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
    kui::Entity<PopoverState> state = Popover::state(id_, window, app);
    if (on_open_change_)
        app.update(state, [&](PopoverState& s, kui::Context<PopoverState>&) {
            s.on_open_change = on_open_change_;
        });
    auto root = kui::div();
    root.id(id_).flex().flex_col().items_start().refine_style(base_style_);
    if (focus_target_)
        root.track_focus(*focus_target_);
    // The surface hangs below the trigger, so the trigger's box is its containing block.
    auto anchor = kui::div();
    anchor.relative_position();
    if (trigger_builder_)
        trigger_ = (*trigger_builder_)(app.read(state).open);
    if (trigger_) {
        anchor.capture_any_mouse_down(
            [state](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
                a.update(state, [](PopoverState& s, kui::Context<PopoverState>&) {
                    s.open_at_press = s.open;
                });
            });
        anchor.child(std::move(*trigger_))
            .on_click([state](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
                a.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
                    const bool was_open = e.is_keyboard() ? s.open : s.open_at_press;
                    if (was_open)
                        s.dismiss(w, cx);
                    else if (!s.open)
                        s.toggle_open(w, cx);
                });
            });
    }
    const PopoverState& s = app.read(state);
    if (s.open && content_) {
        kui::AnyView view = content_view(state, *content_, window, app);
        auto surface = floating_surface(kui::div(), app);
        surface.id("surface").key_context("Popover").track_focus(s.focus_handle).block_mouse();
        if (style_)
            surface.refine_style(*style_);
        // Escape closes the popover; every other action goes on to the elements around it.
        surface.on_action<ui::Cancel>([state](const ui::Cancel&, kui::Window& w, kui::App& a) {
            a.update(state,
                     [&](PopoverState& st, kui::Context<PopoverState>& cx) { st.dismiss(w, cx); });
        });
        // A press anywhere else closes the popover and still reaches what it fell on.
        surface.on_mouse_down_out([state](const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
            a.update(state,
                     [&](PopoverState& st, kui::Context<PopoverState>& cx) { st.dismiss(w, cx); });
        });
        surface.child(view);
        // Hung below the trigger's bottom-left corner, moved back inside the window where it
        // would cross an edge, and painted above the rest of the window.
        // The hanger is as wide as the window, so the surface takes its own width however
        // narrow the trigger; it paints nothing and takes no presses.
        auto hanger = kui::div();
        hanger.absolute()
            .top(kui::relative(1))
            .left(kui::px(0))
            .w(kui::px(window.viewport_size().width))
            .mt(kui::rems(surface_gap_rems))
            .child(kui::anchored()
                       .margin(window.rem_size() * window_margin_rems)
                       .child(std::move(surface)));
        anchor.child(kui::deferred(std::move(hanger)).priority(1));
    }
    root.child(std::move(anchor));
    return kui::into_any(std::move(root));
}

}  // namespace orsolt::ui
