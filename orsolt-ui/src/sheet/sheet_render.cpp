// Drawing a sheet: the full-window overlay, and the panel attached to its edge below the title
// bar strip (a bottom sheet spans the whole width), sliding in from beyond that edge.

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"
#include "orsolt-ui/sheet/sheet.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/window_chrome/window_border.hpp"
#include "window_chrome/chrome_button.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/overlay.hpp"

namespace orsolt::ui {

namespace {

// Sizes are design pixels over 14, so 16 / 14 rem is 16 pixels when the rem is 14 and grows with
// it.
constexpr float header_pad_left_rems = 16.f / 14;
constexpr float header_pad_right_rems = 12.f / 14;
constexpr float header_pad_y_rems = 8.f / 14;
constexpr float footer_pad_x_rems = 16.f / 14;
constexpr float footer_pad_y_rems = 12.f / 14;
constexpr float border_rems = 1.f / 14;

// Pins the panel to its edge and draws a border on the opposite side, facing the content. Top and
// bottom sheets take size as their height and stretch across; left and right ones take it as their
// width and run from the title bar to the bottom.
void place_panel(kui::Div& panel, SheetPlacement placement, kui::DefiniteLength size,
                 kui::Pixels title_bar) {
    kui::AbsoluteLength line = kui::rems(border_rems);
    switch (placement) {
        case SheetPlacement::Top:
            panel.top(kui::px(title_bar)).left(kui::px(0)).right(kui::px(0)).h(size).border_b(line);
            break;
        case SheetPlacement::Bottom:
            panel.bottom(kui::px(0)).left(kui::px(0)).right(kui::px(0)).h(size).border_t(line);
            break;
        case SheetPlacement::Left:
            panel.top(kui::px(title_bar))
                .left(kui::px(0))
                .bottom(kui::px(0))
                .w(size)
                .border_r(line);
            break;
        case SheetPlacement::Right:
            panel.top(kui::px(title_bar))
                .right(kui::px(0))
                .bottom(kui::px(0))
                .w(size)
                .border_l(line);
            break;
    }
}

// Tells the Root where the panel is drawn, its border included: the notifications keep clear of
// all of it.
kui::AnyElement drawn_bounds_report(const kui::StyleRefinement& panel, float rem) {
    // An absolute child is placed inside its parent's border, so each bordered side is pushed out
    // by the border's width: one of 1/14 rem at a rem of 14 gives an offset of -1 pixel.
    const auto out = [rem](const std::optional<kui::AbsoluteLength>& border) {
        return kui::px(border ? -border->to_pixels(rem) : 0.f);
    };
    const auto& b = panel.border_widths;
    return kui::into_any(kui::canvas([](kui::Bounds bounds, kui::Window& w,
                                        kui::App& a) { Root::note_sheet_bounds(bounds, w, a); },
                                     [](kui::Bounds, kui::Window&, kui::App&) {})
                             .absolute()
                             .top(out(b.top))
                             .right(out(b.right))
                             .bottom(out(b.bottom))
                             .left(out(b.left)));
}

// Writes the slide's inset to the panel's own edge.
kui::Div slide_panel(kui::Div panel, SheetPlacement placement, float p, kui::Pixels distance,
                     kui::Pixels title_bar) {
    // Overwrites the edge place_panel pinned. At p 1 the result is the resting value again,
    // title_bar for a top sheet and 0 for the others, so the slide ends without a jump.
    kui::AbsoluteLength inset = kui::px(sheet_slide_inset(placement, p, distance, title_bar));
    switch (placement) {
        case SheetPlacement::Top:
            return std::move(panel).top(inset);
        case SheetPlacement::Bottom:
            return std::move(panel).bottom(inset);
        case SheetPlacement::Left:
            return std::move(panel).left(inset);
        case SheetPlacement::Right:
            return std::move(panel).right(inset);
    }
    // Reached just for a value outside the four placements; the panel then stays where it was.
    return panel;
}

kui::Duration slide_duration(const kui::App& app) {
    // Motion stays off where the desktop asks for less of it.
    if (design::design_reduced_motion(app))
        return kui::Duration::zero();
    return sheet_slide_duration;
}

}  // namespace

// Consumes the sheet: its title, children and footer are moved into the element tree, and what the
// handlers need later is copied into them.
kui::AnyElement Sheet::render(kui::Window& window, kui::App& app) && {
    kui::Edges<kui::Pixels> insets = client_insets(window);
    // The overlay covers the window less its client insets, and is anchored at their left and top
    // below, so both places must use the same insets.
    kui::Size viewport{window.viewport_size().width - insets.left - insets.right,
                       window.viewport_size().height - insets.top - insets.bottom};
    // The theme's title-bar height, fixed when the theme was made.
    const Theme* theme = app.try_global<Theme>();
    kui::Pixels bar = theme ? theme->sheet_top * window.rem_size() : title_bar_px(window);
    kui::Edges<kui::Pixels> pads = dialog_paddings(style_value, window);
    // Sharing the pointer keeps the callback alive in the handlers after this sheet is gone.
    auto on_close = close_callback;
    // The overlay press, the cancel action and the close button all call close_window_sheet first
    // and this second. The callback gets an empty click event, whichever of them closed the sheet.
    auto call_close = [on_close](kui::Window& w, kui::App& a) {
        if (on_close)
            (*on_close)(kui::ClickEvent{}, w, a);
    };

    auto overlay_layer = kui::div();
    overlay_layer.id("sheet-overlay")
        .relative_position()
        .w(kui::px(viewport.width))
        .h(kui::px(viewport.height))
        .block_mouse();
    // Without the overlay there is no tint and no closing by a press outside, but the layer still
    // blocks the mouse.
    if (overlay_value) {
        overlay_layer.bg(theme_overlay_color());
        bool closable = overlay_closable_value;
        overlay_layer.on_any_mouse_down(
            [closable, bar, call_close](const kui::MouseDownEvent& e, kui::Window& w, kui::App& a) {
                // Presses in the title bar strip are left alone, neither stopped nor taken as a
                // wish to close.
                if (e.position.y < bar)
                    return;
                // Stopped before the closable test, so an overlay that does not close still
                // swallows the press.
                w.stop_propagation();
                if (!closable || e.button != kui::MouseButton::left)
                    return;
                close_window_sheet(w, a);
                call_close(w, a);
            });
    }

    auto panel = kui::div();
    panel.id("sheet")
        .key_context("Sheet")
        .flex()
        .flex_col()
        .on_action<ui::Cancel>([call_close](const ui::Cancel&, kui::Window& w, kui::App& a) {
            // Lets the action travel on to outer handlers as well as closing the sheet.
            w.propagate();
            close_window_sheet(w, a);
            call_close(w, a);
        })
        .block_mouse()
        .absolute()
        .bg(design::design_color("app"))
        .border_color(design::design_color("border"))
        .shadow(design::design_floating_shadow(window.rem_size()));
    // The caller's style goes in before place_panel, so the sheet's own position, size and edge
    // border win over it.
    panel.refine_style(style_value);
    place_panel(panel, placement_value, size_value, bar);
    // Reads the border widths from the finished style, so it has to follow both the caller's
    // refinement and place_panel.
    panel.child(drawn_bounds_report(panel.style(), window.rem_size()));

    auto header = kui::div();
    header.flex()
        .flex_row()
        .items_center()
        .w_full()
        .justify_between()
        .font_weight(600)
        .pl(kui::rems(header_pad_left_rems))
        .pr(kui::rems(header_pad_right_rems))
        .py(kui::rems(header_pad_y_rems));
    // The empty box stands in for a missing title: with justify_between, the close button would
    // otherwise be the lone child and sit at the left.
    if (title_value)
        header.child(std::move(*title_value));
    else
        header.child(kui::div());
    header.child(chrome_button(
        {.id = "close",
         .label = std::nullopt,
         .icon = IconName::path(close_icon_path),
         .accessible_label = "Close",
         .variant = {design::ButtonKind::icon, {}},
         .on_click = [call_close](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
             close_window_sheet(w, a);
             call_close(w, a);
         }}));
    panel.child(std::move(header));

    // Takes just the left and right of the dialog paddings, as the header and footer bring their
    // own vertical ones.
    auto body = kui::div();
    body.flex().flex_col().size_full().pl(kui::px(pads.left)).pr(kui::px(pads.right));
    for (auto& c : children)
        body.child(std::move(c));
    // The body takes the height left between header and footer and scrolls inside it, so a long
    // one does not push the footer out of the panel.
    panel.child(kui::div().flex_1().overflow_hidden().child(
        Scrollable(std::move(body), ScrollbarAxis::Vertical)));

    if (footer_value)
        panel.child(kui::div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .w_full()
                        .justify_between()
                        .px(kui::rems(footer_pad_x_rems))
                        .py(kui::rems(footer_pad_y_rems))
                        .child(std::move(*footer_value)));

    // The slide restyles the panel itself, so the trap wraps the animation.
    SheetPlacement placement = placement_value;
    // Turned from design pixels into window pixels, so the distance scales with the text size: a
    // rem of 28 doubles what a rem of 14 gives.
    kui::Pixels distance = sheet_slide_distance_px / 14.f * window.rem_size();
    // The panel must track the handle before it is moved into the animation; the focus trap below
    // is given the same handle.
    panel.track_focus(focus_handle);
    // The closure captures plain values because it runs for later steps of the slide, after this
    // sheet has been consumed.
    auto sliding =
        kui::with_animation(std::move(panel), "slide", kui::Animation(slide_duration(app)),
                            [placement, distance, bar](kui::Div d, float p) {
                                return slide_panel(std::move(d), placement, p, distance, bar);
                            });
    overlay_layer.child(FocusTrapElement(kui::into_any(std::move(sliding)), "sheet", focus_handle));
    return kui::into_any(
        kui::anchored().position({insets.left, insets.top}).child(std::move(overlay_layer)));
}

}  // namespace orsolt::ui
