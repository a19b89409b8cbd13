// Drawing a dialog: in trigger mode only the trigger, which opens the dialog through the Root;
// otherwise the full-window overlay with the panel, placed by its position in the Root's stack.

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "orsolt-ui/window_chrome/window_border.hpp"
#include "window_chrome/chrome_button.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

#include <string>

namespace orsolt::ui {

namespace {

// Each further dialog of the stack sits this much lower, in rems (16 px at 14 px).
constexpr float stack_step_rems = 16.f / 14;
// About 6.86 rem, which is 96 px at a 14 px root; a dialog with little in it still gets this
// height.
constexpr float panel_min_height_rems = 96.f / 14;
constexpr float section_gap_rems = 8.f / 14;
// The close button floats over the panel and takes no room in the layout, so the title has to keep
// this much free on its right.
constexpr float title_room_for_close_rems = 48.f / 14;
constexpr float close_offset_rems = 8.f / 14;

// Pads only left and right. The panel itself carries the top and bottom padding, and its own side
// padding is set to zero, so each section has to bring its own.
kui::Div padded_section(kui::AnyElement element, const kui::Edges<kui::Pixels>& pads) {
    // Stretched, so a footer's buttons reach the panel's right padding.
    return kui::div()
        .flex()
        .flex_col()
        .items_stretch()
        .pl(kui::px(pads.left))
        .pr(kui::px(pads.right))
        .child(std::move(element));
}

// What a trigger dialog hands on to the dialog it opens: everything but its own elements.
struct TriggerCopy {
    kui::StyleRefinement style;
    kui::AbsoluteLength width;
    std::optional<kui::Pixels> max_width;
    std::optional<kui::Pixels> margin_top;
    bool show_close, overlay, overlay_closable, overlay_visible, keyboard;
    DialogButtonProps button_props;
    // Shared and not copied, so each dialog opened from the trigger runs the same builder.
    std::shared_ptr<const DialogContentBuilder> content_builder;

    // Const, because one copy serves every press of the trigger. Fields not assigned here, such as
    // layer_index and focus_handle, stay as the incoming dialog has them.
    Dialog apply(Dialog d) const {
        d.style_value = style;
        d.width_value = width;
        d.max_width_value = max_width;
        d.margin_top_value = margin_top;
        d.show_close_value = show_close;
        d.overlay_value = overlay;
        d.overlay_closable_value = overlay_closable;
        d.overlay_visible = overlay_visible;
        d.keyboard_value = keyboard;
        d.button_props_value = button_props;
        d.content_builder = content_builder;
        return d;
    }
};

}  // namespace

kui::AnyElement Dialog::render(kui::Window& window, kui::App& app) && {
    if (trigger_value)
        return std::move(*this).render_trigger(window, app);
    return std::move(*this).render_open(window, app);
}

// The mouse handler outlives this Dialog, which is used up by rendering, so the settings go into a
// shared copy that the handler owns. Title, header, footer and children are not carried over; the
// content of the opened dialog comes from content_builder, which can run again for each draw.
kui::AnyElement Dialog::render_trigger(kui::Window&, kui::App&) && {
    auto copy = std::make_shared<const TriggerCopy>(
        TriggerCopy{style_value, width_value, max_width_value, margin_top_value, show_close_value,
                    overlay_value, overlay_closable_value, overlay_visible, keyboard_value,
                    button_props_value, content_builder});
    auto element = kui::div();
    element.child(std::move(*trigger_value))
        .on_mouse_down(kui::MouseButton::left, [copy](const kui::MouseDownEvent&, kui::Window& w,
                                                      kui::App& app) {
            Root::update(w, app, [copy](Root& root, kui::Window& win, kui::Context<Root>& cx) {
                // Root receives a builder and not a finished dialog. The inner lambda holds its
                // own reference to the copy, so it stays valid even after the trigger has been
                // redrawn and its handler dropped.
                root.open_dialog(
                    [copy](Dialog d, kui::Window&, kui::App&) { return copy->apply(std::move(d)); },
                    win, cx);
            });
            w.stop_propagation();
        });
    return kui::into_any(std::move(element));
}

// Works in the area inside the client insets: a 1000 px wide window with 10 px insets left and
// right gives a 980 px viewport. The overlay is sized to that area and anchored at its top left
// corner at the end, so both steps must use the same insets.
kui::AnyElement Dialog::render_open(kui::Window& window, kui::App& app) && {
    kui::Edges<kui::Pixels> insets = client_insets(window);
    kui::Size viewport{window.viewport_size().width - insets.left - insets.right,
                       window.viewport_size().height - insets.top - insets.bottom};
    kui::Pixels rem = window.rem_size();
    kui::Edges<kui::Pixels> pads = dialog_paddings(style_value, window);
    // The handlers below capture these props by value, since they run after this Dialog is gone.
    // The callbacks inside are shared pointers, so each capture refers to the same callables.
    const DialogButtonProps props = button_props_value;

    auto overlay_layer = kui::div();
    overlay_layer.id("dialog")
        .w(kui::px(viewport.width))
        .h(kui::px(viewport.height))
        .block_mouse()
        .flex()
        .flex_col()
        .items_start();
    // With overlay_value off the layer is still painted, but fully transparent; with
    // overlay_visible off it gets no background at all.
    if (overlay_visible)
        overlay_layer.bg(overlay_value ? theme_overlay_color() : kui::transparent_black());
    // Only the top dialog listens, so a press outside a stack of dialogs is answered by one layer
    // and not by each one below it.
    if (overlay_value && is_top(window, app)) {
        bool closable = overlay_closable_value;
        kui::Pixels bar = title_bar_px(window);
        overlay_layer.on_any_mouse_down(
            [props, closable, bar](const kui::MouseDownEvent& e, kui::Window& w, kui::App& a) {
                // The title bar stays usable above a dialog: presses there pass through.
                if (e.position.y < bar)
                    return;
                // The overlay takes the press: once the dialog is gone, its release must not
                // click what the dialog covered.
                w.stop_propagation();
                w.take_press();
                // The order of the tests matters: the cancel callback runs only for a left press
                // on a closable overlay, and a false from it keeps the dialog open. By then the
                // press has been taken in either case.
                if (!closable || e.button != kui::MouseButton::left || !props.call_cancel(w, a))
                    return;
                props.call_close(w, a);
                close_top_dialog(w, a);
            });
    }

    auto panel = kui::div();
    // The index keeps the ids of stacked panels apart.
    panel.id(kui::ElementId(static_cast<std::uint64_t>(layer_index)))
        .role(role)
        .flex()
        .flex_col()
        .bg(design::design_color("app"))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .min_h(kui::rems(panel_min_height_rems))
        .pt(kui::px(pads.top))
        .pb(kui::px(pads.bottom))
        .gap(kui::rems(design::design_geometry("field_gap")));
    // The caller's style may replace the defaults above, but not what is set after this line.
    panel.refine_style(style_value);
    // The caller's side paddings are already part of pads, which each section applies for itself.
    // Left on the panel as well, they would count twice.
    panel.pl(kui::px(0)).pr(kui::px(0)).key_context("Dialog");
    // With keyboard off neither action gets a handler on this panel, so the two key actions do not
    // close the dialog from here.
    if (keyboard_value) {
        panel.on_action<dialog::CancelDialog>(
            [props](const dialog::CancelDialog&, kui::Window& w, kui::App& a) {
                // A false from the cancel callback ends the action: nothing closes and the close
                // callback does not run.
                if (!props.call_cancel(w, a))
                    return;
                close_top_dialog(w, a);
                props.call_close(w, a);
            });
        panel.on_action<dialog::ConfirmDialog>(
            [props](const dialog::ConfirmDialog&, kui::Window& w, kui::App& a) {
                // The ok callback can refuse, for instance while a form is incomplete; the dialog
                // then stays and the close callback is not called.
                if (!props.call_ok(w, a))
                    return;
                close_top_dialog_deferred(w, a);
                props.call_close(w, a);
            });
    }
    // Place and size win over the caller's style.
    kui::Pixels width_px = width_value.to_pixels(rem);
    // Without a margin of its own the panel starts a tenth of the way down, and each layer adds
    // 16/14 rem. In an 800 px viewport with a 14 px root, layer 0 sits at 80 px, layer 1 at 96 and
    // layer 2 at 112.
    kui::Pixels top = margin_top_value.value_or(viewport.height / 10) +
                      rem * (static_cast<float>(layer_index) * stack_step_rems);
    // The left margin centres the panel: a 480 px panel in a 1000 px viewport gets 500 - 240 = 260
    // px. flex_shrink_0 keeps the overlay's column from squeezing the panel when it is too tall.
    panel.block_mouse()
        .ml(kui::px(viewport.width * 0.5f - width_px * 0.5f))
        .mt(kui::px(top))
        .w(width_value)
        .flex_shrink_0();
    if (max_width_value)
        panel.max_w(kui::px(*max_width_value));

    auto column = kui::div();
    // Takes the height the footer leaves free and clips what does not fit, so that long children
    // scroll inside the panel.
    column.flex().flex_col().flex_1().overflow_hidden().gap(kui::rems(section_gap_rems));
    if (header_value)
        column.child(padded_section(std::move(*header_value), pads));
    if (title_value) {
        // The right padding depends on the close button: with it, the fixed room that clears the
        // button; without it, the panel's usual padding.
        auto title = DialogTitle().pl(kui::px(pads.left));
        if (show_close_value)
            title.pr(kui::rems(title_room_for_close_rems));
        else
            title.pr(kui::px(pads.right));
        column.child(std::move(title).child(std::move(*title_value)));
    }
    if (content_builder) {
        // The builder receives a block that already has the side paddings and a gap equal to the
        // bottom padding, and returns the element to show. It runs on every render, so it must be
        // able to build its content repeatedly.
        DialogContent prepared;
        prepared.pl(kui::px(pads.left)).pr(kui::px(pads.right)).gap(kui::px(pads.bottom));
        column.child((*content_builder)(std::move(prepared), window, app));
    }
    if (!children.empty()) {
        auto body = kui::div();
        body.flex().flex_col().size_full().pl(kui::px(pads.left)).pr(kui::px(pads.right));
        for (auto& c : children)
            body.child(std::move(c));
        // The clipped flex_1 wrapper gives the scrollable a limited height; without a limit the
        // body would simply grow and have nothing to scroll.
        column.child(kui::div().flex_1().overflow_hidden().child(
            Scrollable(std::move(body), ScrollbarAxis::Vertical)));
    }
    panel.child(std::move(column));
    if (footer_value)
        panel.child(padded_section(std::move(*footer_value), pads));
    if (show_close_value) {
        auto close = chrome_button(
            {.id = "close",
             .label = std::nullopt,
             .icon = IconName::path(close_icon_path),
             .accessible_label = "Close",
             .variant = {design::ButtonKind::icon, {}},
             .on_click = [props](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                 // The close button closes whatever cancel would say.
                 close_top_dialog(w, a);
                 (void)props.call_cancel(w, a);
                 props.call_close(w, a);
             }});
        // Positioned absolutely, so it sits in the panel's corner without pushing the column or
        // the footer.
        close.absolute()
            .top(kui::rems(close_offset_rems))
            .right(kui::rems(close_offset_rems))
            .tooltip([](kui::Window& w, kui::App& a) { return Tooltip("Close").build(w, a); });
        panel.child(std::move(close));
    }
    // An app without a Theme global still gets a shadow, scaled by the window's root size instead
    // of the theme's font size.
    const Theme* theme = app.try_global<Theme>();
    panel.shadow(design::design_floating_shadow(theme ? theme->font_size : rem));

    // Comes last because it consumes the finished panel. The id, such as dialog-2 for layer 2,
    // keeps the traps of stacked dialogs apart.
    overlay_layer.child(
        focus_trap(std::move(panel), "dialog-" + std::to_string(layer_index), focus_handle));
    return kui::into_any(
        kui::anchored().position({insets.left, insets.top}).child(std::move(overlay_layer)));
}

}  // namespace orsolt::ui
