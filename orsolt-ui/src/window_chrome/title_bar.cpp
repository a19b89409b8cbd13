/*
 * Draws the window's title bar: the caller's children, a title area and the minimize, maximize or
 * restore, and close buttons. TitleBar collects its parts through chained calls, and rendering
 * consumes it, moving the children and the close callback into the element tree. Mouse listeners
 * on the bar feed a state object kept between renders, which decides when a drag moves the window.
 * Each control carries both a window control area and a click handler.
 */
#include "orsolt-ui/window_chrome/title_bar.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/window_overlays.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The numerators are pixels at a 14 px root size, so a control is 45 px wide there and scales with
// the rem.
constexpr float control_width_rems = 45.f / 14;
constexpr float fullscreen_title_pad_rems = 12.f / 14;
constexpr float label_pad_left_rems = 20.f / 14;
constexpr float label_pad_right_rems = 8.f / 14;
constexpr float bar_border_rems = 1.f / 14;

// id and label are plain pointers and must point at text that outlives the look; control_look
// fills them with string literals.
struct ControlLook {
    const char* id;
    kui::SharedString icon;
    const char* label;
    kui::WindowControlArea role;
};

// Restore and maximize differ in id, icon and label but share one control area.
ControlLook control_look(ControlIconKind kind) {
    switch (kind) {
        case ControlIconKind::minimize:
            return {"minimize", IconName::path(IconName::window_minimize), "Minimize",
                    kui::WindowControlArea::minimize};
        case ControlIconKind::restore:
            return {"restore", IconName::path(IconName::window_restore), "Restore",
                    kui::WindowControlArea::maximize};
        case ControlIconKind::maximize:
            return {"maximize", IconName::path(IconName::window_maximize), "Maximize",
                    kui::WindowControlArea::maximize};
        case ControlIconKind::close:
            return {"close", IconName::path(IconName::window_close), "Close",
                    kui::WindowControlArea::close};
    }
    // Reached only by a value outside the four kinds, which is treated as close.
    return {"close", IconName::path(IconName::window_close), "Close",
            kui::WindowControlArea::close};
}

// The platforms here do not act on the hit-test roles, so each control also acts on its click.
kui::ClickHandler control_click(ControlIconKind kind,
                                std::shared_ptr<const CloseWindowCallback> on_close) {
    // Captures copies, so the handler does not depend on the ControlIcon that made it, which is
    // consumed by rendering.
    return [kind, on_close](const kui::ClickEvent& e, kui::Window& w, kui::App& app) {
        switch (kind) {
            case ControlIconKind::minimize:
                w.minimize();
                break;
            case ControlIconKind::restore:
            case ControlIconKind::maximize:
                // One call serves both kinds; which of the two is drawn follows from the window's
                // state at render.
                w.zoom();
                break;
            case ControlIconKind::close:
                // A given callback takes the place of the close request: the window is not asked
                // to close here, so the callback has to do that itself if it wants it.
                if (on_close)
                    (*on_close)(e, w, app);
                else
                    (void)w.request_close();  // the window may keep itself open, and asks why
                break;
        }
    };
}

// The shared pointer lets mouse listeners hold the state itself, beyond the render call that
// looked it up.
struct KeptTitleBarState {
    std::shared_ptr<TitleBarState> state = std::make_shared<TitleBarState>();
};

}  // namespace

// Close uses the danger colour for hover and pressed alike, so its look does not change between
// the two. The other kinds go from hover to selected.
kui::AnyElement ControlIcon::render(kui::Window&, kui::App&) && {
    ControlLook look = control_look(kind_);
    bool close = kind_ == ControlIconKind::close;
    kui::Hsla hover_bg = design::design_color(close ? "danger" : "hover");
    kui::Hsla pressed_bg = design::design_color(close ? "danger" : "selected");
    kui::Hsla hover_text = design::design_color(close ? "app" : "support");
    kui::AbsoluteLength glyph = kui::rems(design::design_geometry("compact_glyph"));
    return kui::into_any(kui::div()
                             .id(look.id)
                             .flex()
                             .w(kui::rems(control_width_rems))
                             .h_full()
                             .flex_shrink_0()
                             .justify_center()
                             .content_center()
                             .items_center()
                             .text_color(design::design_color("foreground"))
                             .hover([=](kui::StyleRefinement s) {
                                 return std::move(s).bg(hover_bg).text_color(hover_text);
                             })
                             .active([=](kui::StyleRefinement s) {
                                 // Pressed changes the background only and keeps the hover text
                                 // colour.
                                 return std::move(s).bg(pressed_bg).text_color(hover_text);
                             })
                             .window_control_area(look.role)
                             .role(kui::AccessRole::button)
                             .aria_label(look.label)
                             .on_click(control_click(kind_, on_close_))
                             .child(kui::svg().path(look.icon).w(glyph).h(glyph)));
}

// The window is asked whether it is maximized at each render, so the middle button changes between
// restore and maximize when the controls are drawn again. The close callback goes to the close
// button alone.
kui::AnyElement WindowControls::render(kui::Window& window, kui::App&) && {
    return kui::into_any(kui::div()
                             .id("window-controls")
                             .flex()
                             .flex_row()
                             .items_center()
                             .flex_shrink_0()
                             .h_full()
                             .child(ControlIcon(ControlIconKind::minimize))
                             .child(ControlIcon(window.is_maximized() ? ControlIconKind::restore
                                                                      : ControlIconKind::maximize))
                             .child(ControlIcon(ControlIconKind::close, std::move(on_close_))));
}

// Returns a reference to this same object, not a new one. On a temporary, the chain must end in
// the same expression, because a reference kept beyond it would dangle.
TitleBar&& TitleBar::title(kui::SharedString text) && {
    title_ = std::move(text);
    return std::move(*this);
}

TitleBar&& TitleBar::on_close_window(CloseWindowCallback callback) && {
    // Shared ownership lets the callback pass through WindowControls and ControlIcon into the
    // click handler without copying the callable.
    on_close_window_ = std::make_shared<const CloseWindowCallback>(std::move(callback));
    return std::move(*this);
}

kui::AnyElement TitleBar::render(kui::Window& window, kui::App&) && {
    // Kept by the window under this key, so a press and the moves that follow reach the same state
    // even when the bar is rendered between them.
    std::shared_ptr<TitleBarState> state =
        window
            .element_state<KeptTitleBarState>("title-bar-state", [] { return KeptTitleBarState{}; })
            .state;
    // Border and background share this colour, so the bottom border takes up its height without
    // showing as a line unless style_ changes one of them.
    kui::Hsla app_color = design::design_color("app");
    // The window keeps the height of the bar it draws for itself, for the platform.
    window.set_titlebar_height(title_bar_px(window));

    auto bar = kui::div();
    bar.id("title-bar")
        .relative_position()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .h(kui::rems(design::design_geometry("titlebar")))
        .pl(kui::px(0))
        .border_b(kui::rems(bar_border_rems))
        .border_color(app_color)
        .bg(app_color);
    // Comes after the defaults, so the caller's style overrides them.
    bar.refine_style(style_);
    // A press only reports to the state. The window starts to move on a later mouse move for which
    // move_over_bar returns true, so a plain click on the bar does not start a move.
    bar.on_mouse_down(kui::MouseButton::left, [state](const kui::MouseDownEvent&, kui::Window&,
                                                      kui::App&) { state->press_on_bar(); })
        .on_mouse_up(kui::MouseButton::left, [state](const kui::MouseUpEvent&, kui::Window&,
                                                     kui::App&) { state->release_on_bar(); })
        .on_mouse_down_out([state](const kui::MouseDownEvent&, kui::Window&, kui::App&) {
            // Presses outside the bar are reported as well, since the press listener above does
            // not cover them.
            state->press_outside();
        })
        .on_mouse_move([state](const kui::MouseMoveEvent&, kui::Window& w, kui::App&) {
            if (state->move_over_bar())
                w.start_window_move();
        });
    // These come before the title area, at the bar's left end.
    for (auto& c : children_)
        bar.child(std::move(c));

    // Takes the width left between the children and the controls. The zero minimum width lets it
    // shrink with a long title instead of pushing the controls out.
    auto area = kui::div();
    area.id("bar")
        .flex()
        .flex_row()
        .items_center()
        .h_full()
        .min_w(kui::px(0))
        .flex_1()
        .justify_between();
    // Adds 12 px on the left at a 14 px root size, in fullscreen only.
    if (window.is_fullscreen())
        area.pl(kui::rems(fullscreen_title_pad_rems));
    if (title_) {
        // A copy of its own, because the tooltip's builder captures the title and runs after this
        // render has ended.
        kui::SharedString title = *title_;
        auto label = kui::div();
        label.id("title-bar-label")
            .flex()
            .flex_row()
            .items_center()
            .h_full()
            .min_w(kui::px(0))
            .flex_1()
            .pl(kui::rems(label_pad_left_rems))
            .pr(kui::rems(label_pad_right_rems))
            .overflow_hidden()
            .tooltip([title](kui::Window&, kui::App& a) { return tooltip_view(title, a); });
        design::apply_type_spec(std::move(label), design::TypeRole::H2);
        // The inner box keeps the title on one line and cuts it off with an ellipsis when the
        // width runs out; the label's tooltip still gives the full text.
        label.text_color(design::design_color("foreground"))
            .child(kui::div()
                       .min_w(kui::px(0))
                       .overflow_hidden()
                       .whitespace_nowrap()
                       .text_ellipsis()
                       .child(kui::text(title)));
        area.child(std::move(label));
    }
    // Added after the label, so they stand to its right.
    for (auto& c : title_area_children_)
        area.child(std::move(c));
    bar.child(std::move(area));
    // Added last, which puts the controls at the right end. The callback is null if
    // on_close_window was not called, and the close button then asks the window to close.
    bar.child(WindowControls(std::move(on_close_window_)));
    // A column, so the bar spans the width its container gives.
    return kui::into_any(kui::div().flex().flex_col().flex_shrink_0().child(std::move(bar)));
}

}  // namespace orsolt::ui
