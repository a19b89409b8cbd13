#include "orsolt-ui/picker/picker_field.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/overlay.hpp"

namespace orsolt::ui {

namespace {

// Lengths in rems, written as pixels at the 14 px root so that they follow the chosen root size:
// the chip layout's least height and its padding above and below, the room between field and
// popup panel, the panel's and the footer's border, and the footer's padding above and below.
constexpr float multi_line_min_height_rems = 32.F / 14;
constexpr float multi_line_padding_rems = 5.F / 14;
constexpr float panel_gap_rems = 6.F / 14;
constexpr float panel_border_rems = 1.F / 14;
constexpr float footer_padding_rems = 4.F / 14;
constexpr int popup_panel_priority = 2;

kui::Length rem_token(const char* name) {
    return kui::Length(kui::rems(design::design_geometry(name)));
}

}  // namespace

kui::Length field_box_height(SizeStep size) {
    switch (size.kind) {
        case SizeStep::Kind::pixels:
            return kui::Length(kui::px(size.pixels));
        case SizeStep::Kind::xsmall:
            return rem_token("compact_tile");
        default:
            return rem_token("control");
    }
}

kui::Div render_field_box(FieldBoxOptions o, kui::AnyElement content) {
    bool own_border = o.style.border_color_value.has_value();
    float border = design::design_geometry("border");
    auto box = kui::div();
    box.id("input")
        .relative_position()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .border(kui::rems(border))
        .border_color(kui::Hsla{});  // clear: only the hover and focus looks colour it
    if (o.appearance) {
        box.bg(o.background)
            .text_color(o.foreground)
            .border_color(design::design_color("transparent"))
            .rounded(kui::rems(design::design_geometry("radius")));
        if (!o.disabled && !o.outline_visible && !own_border)
            box = hover_border_token(std::move(box));
        if (!o.disabled && o.field_shadow)
            box.shadow({kui::BoxShadow{
                .color = kui::Hsla{0, 0, 0, 0.05f}, .offset = {0, 1}, .blur_radius = 2}});
    }
    box.overflow_hidden()
        .h(field_box_height(o.size))
        .pt(kui::px(0))
        .pb(kui::px(0))
        .pl(kui::rems(design::design_geometry("input_padding") - border))
        .pr(kui::rems(design::design_geometry("field_action_inset") - border));
    box = design::apply_type_spec(std::move(box), design::TypeRole::T1);
    box.refine_style(o.style);
    if (o.multi_line)
        box.h(kui::auto_length())
            .min_h(kui::rems(multi_line_min_height_rems))
            .pt(kui::rems(multi_line_padding_rems))
            .pb(kui::rems(multi_line_padding_rems));
    if (o.outline_visible && !own_border)
        box.border(kui::rems(border)).border_color(design::design_color("primary"));
    if (o.on_click)
        box.on_click(std::move(o.on_click));
    box.child(std::move(content));
    if (o.record_bounds) {
        // Written after layout and without a redraw, so recording costs no extra frame. The
        // canvas fills the box inside its border, which is as wide outlined or not (only its
        // colour changes); the box's own bounds take the border back at the window's rem size.
        auto record = [record = std::move(o.record_bounds), border](kui::Bounds b, kui::Window& w,
                                                                    kui::App& app) {
            float e = border * w.rem_size();
            record(
                {{b.origin.x - e, b.origin.y - e}, {b.size.width + 2 * e, b.size.height + 2 * e}},
                app);
        };
        box.child(kui::canvas(std::move(record), [](kui::Bounds, kui::Window&, kui::App&) {})
                      .absolute()
                      .top(kui::px(0))
                      .left(kui::px(0))
                      .size_full());
    }
    return box;
}

kui::AnyElement render_popup_panel(kui::AnyElement list, PopupPanelOptions o, kui::Window& window) {
    float root = window.rem_size();
    auto panel = kui::div();
    // The panel hides what lies beneath it: a press on an option is the option's alone.
    panel.id("popup-panel").block_mouse();
    // A press outside is heard before anything there sees it, and goes on to what it lands on
    // (the field's clear button among them) unless the listener stops it.
    if (o.on_outside_press)
        panel.on_mouse_down_out(std::move(o.on_outside_press));
    // A field not laid out yet has no width to follow; the panel then takes its content's.
    if (o.menu_width)
        panel.w(*o.menu_width);
    else if (o.field_bounds.size.width > 0)
        panel.w(kui::px(o.field_bounds.size.width + 2.f / 14 * root));
    panel.flex()
        .flex_col()
        .mt(kui::rems(panel_gap_rems))
        .bg(design::design_color("app"))
        .border(kui::rems(panel_border_rems))
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .shadow(design::design_floating_shadow(root))
        .child(std::move(list));
    if (o.footer)
        panel.child(kui::div()
                        .border_t(kui::rems(panel_border_rems))
                        .border_color(design::design_color("border"))
                        .pt(kui::rems(footer_padding_rems))
                        .pb(kui::rems(footer_padding_rems))
                        .child(std::move(*o.footer)));
    auto layers = kui::div();
    layers.child(
        kui::deferred(
            kui::anchored().margin(8.f / 14 * root).snap_to_window().child(std::move(panel)))
            .priority(popup_panel_priority));
    return kui::into_any(std::move(layers));
}

}  // namespace orsolt::ui
