/*
 * Builds the files panel's buttons, check box and tooltips as styled elements with an accessible
 * role and label, while the caller supplies what a click does. The controls keep no state:
 * enabled, checked and selected are passed in at each drawing, and a change shows only when the
 * caller draws again. A handled click runs the caller's function and then stops, so the row around
 * the control doesn't take it too.
 */
#include "files_panel/panel_controls.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::files_panel_controls {

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// 16.f / 7 rem is 32 px at a rem of 14 px, the same size as the outing header's menu button and
// toggle; the check box is 12 px.
constexpr float control_rems = 16.f / 7;
constexpr float check_rems = 12.f / 14;
constexpr float disabled_opacity = 0.4f;

// `entry` is used directly as an index, so it must be one of the kit::theme_entry positions.
kui::Hsla theme_color(kui::App& app, std::size_t entry) {
    return kit::Theme::global(app).colors.values[entry];
}

// A key binding beside a label, in the muted colour so the label stays what is read first.
kui::Div keys_text(std::string keys) {
    auto text = kui::div();
    design::apply_type_spec(std::move(text), design::TypeRole::L2);
    // Keeps its width in a narrow button, so the keys aren't squeezed.
    text.flex_none()
        .text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::move(keys))));
    return text;
}

}  // namespace

// Shows icon, label and keys from left to right; an empty icon, key text or tooltip is left out
// altogether and takes no gap.
kui::Div text_button(kui::ElementId id, std::string label, kui::SharedString icon, Press press,
                     kui::App& app, TextButtonExtras extras) {
    auto button = kui::div();
    button.id(std::move(id))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(label))
        .aria_disabled(!extras.enabled)
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(4.f / 14))
        .px(kui::rems(8.f / 14))
        .h(kui::rems(24.f / 14))
        .rounded(kui::rems(4.f / 14))
        .opacity(extras.enabled ? 1.f : disabled_opacity)
        .bg(design::design_color("selected"))
        .text_color(theme_color(app, kit::theme_entry::foreground));
    if (!icon.empty())
        button.child(kit::Icon(icon).with_color(theme_color(app, kit::theme_entry::foreground)));
    auto text = kui::div();
    design::apply_type_spec(std::move(text), design::TypeRole::L2);
    text.child(kui::text(kui::SharedString(label)));
    button.child(std::move(text));
    if (!extras.keys.empty())
        button.child(keys_text(std::move(extras.keys)));
    if (!extras.tooltip.empty())
        button.tooltip(kit::text_tooltip(kui::SharedString(extras.tooltip)));
    // A disabled button gets neither the pointer cursor nor a handler, so `press` can't run from
    // it. It also doesn't stop a click, which goes on to the elements around it.
    if (extras.enabled)
        button.cursor_pointer().on_click(
            [press = std::move(press)](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                press(w, a);
                w.stop_propagation();
            });
    return button;
}

// The button has no visible text, so the tooltip doubles as its accessible label. It is set on a
// disabled button too, which can thus still tell what it is.
kui::Div icon_button(kui::ElementId id, kui::SharedString icon, std::string tooltip, bool enabled,
                     Press press, kui::App& app, std::size_t icon_color) {
    auto button = kui::div();
    button.id(std::move(id))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(tooltip))
        .aria_disabled(!enabled)
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .w(kui::rems(control_rems))
        .h(kui::rems(control_rems))
        .rounded(kui::rems(4.f / 14))
        .tooltip(kit::text_tooltip(kui::SharedString(tooltip)))
        .opacity(enabled ? 1.f : disabled_opacity)
        .child(kit::Icon(icon).with_color(theme_color(app, icon_color)));
    if (enabled)
        button.cursor_pointer().on_click(
            [press = std::move(press)](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                press(w, a);
                w.stop_propagation();
            });
    return button;
}

kui::TooltipBuilder keyed_tooltip(std::string text, std::string keys) {
    if (keys.empty())
        return kit::text_tooltip(kui::SharedString(std::move(text)));
    return [text = std::move(text), keys = std::move(keys)](kui::Window&, kui::App& app) {
        // The inner builder copies the texts instead of moving them, because the outer one may be
        // called again the next time the tooltip shows.
        kit::Tooltip tooltip = kit::Tooltip::element([text, keys](kui::Window&, kui::App&) {
            auto row = kui::div();
            row.flex().flex_row().items_center().gap(
                kui::rems(design::design_geometry("action_gap")));
            row.child(kui::text(kui::SharedString(text)));
            row.child(keys_text(keys));
            return kui::into_any(std::move(row));
        });
        return kui::to_any_view(app.new_entity_with(std::move(tooltip)));
    };
}

// Applied to a finished button: its background replaces the one text_button has set, so it must
// come after the button is built.
kui::Div shown_selected(kui::Div button) {
    button.aria_toggled(kui::Toggled::on)
        .bg(orsolt::ui::design::design_control_colors("selected_tool", "normal").background);
    return button;
}

// The box doesn't flip itself: it reports the wanted value and shows it once drawn again with the
// new `checked`.
kui::Div check_box(kui::ElementId id, std::string label, bool checked,
                   std::function<void(bool, kui::App&)> change, kui::App& app) {
    auto box = kui::div();
    box.id(std::move(id))
        .role(kui::AccessRole::checkbox)
        .aria_label(kui::SharedString(std::move(label)))
        .aria_toggled(checked ? kui::Toggled::on : kui::Toggled::off)
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .w(kui::rems(check_rems))
        .h(kui::rems(check_rems))
        .rounded(kui::rems(2.f / 14))
        .border(kui::px(1))
        .border_color(theme_color(app, kit::theme_entry::border))
        .cursor_pointer();
    // Unchecked, the box is just its border; checked, it is filled and the mark takes the colour
    // meant for that fill.
    if (checked)
        box.bg(theme_color(app, kit::theme_entry::primary))
            .child(kit::Icon("icons/figma-checkbox-mark.svg")
                       .with_color(theme_color(app, kit::theme_entry::on_primary)));
    box.on_click(
        [checked, change = std::move(change)](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            // Passes the opposite of what was drawn: a box drawn checked calls `change` with
            // false. Two clicks before a redraw therefore ask for the same value twice and don't
            // cancel out.
            change(!checked, a);
            w.stop_propagation();
        });
    return box;
}

}  // namespace kelvanor::desk::files_panel_controls
