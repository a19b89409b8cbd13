/*
 * Builds a combobox's elements from a ComboboxState entity: a field showing the selection and,
 * while open, a popup with the list. Each render first moves the new options into the state and
 * brings the list in line, and only then reads the state to draw. Listeners hold the state weakly
 * and change it through app.update, not through the elements. A mouse press on the field records
 * whether the popup was open, and the click that follows depends on that record.
 */
#include "orsolt-ui/combobox/combobox.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/field_action.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using Propagation = ComboboxState::Propagation;

constexpr IconName::Value chevron_icon_path = IconName::figma_chevron_down;
// In rems, written as pixels at the 14 px root so that they follow the chosen root size.
constexpr float gap_rems = 4.F / 14;
constexpr float chip_height_rems = 20.F / 14;
constexpr float chip_padding_rems = 6.F / 14;
constexpr float chip_radius_rems = 4.F / 14;

// Turns a ComboboxState member function into an event listener. The event itself is ignored and
// its type left open, so one wrapper serves clicks, key actions and presses outside the popup.
template <class Handler>
auto state_handler(kui::WeakEntity<ComboboxState> state, Handler handler) {
    return [state, handler](const auto&, kui::Window& window, kui::App& app) {
        auto p = app.update(state, [&](ComboboxState& s, ComboboxState::Cx& cx) {
            return (s.*handler)(window, cx);
        });
        // The event travels on only when the handler ran and returned go_on. If the state is
        // already gone, p is empty and the event stops here.
        if (p && *p == Propagation::go_on)
            window.propagate();
        else
            window.stop_propagation();
    };
}

kui::Div ellipsis_text(const kui::SharedString& text) {
    auto cell = kui::div();
    // The zero minimum width lets the cell become narrower than its text inside a flex row;
    // without it the text would push the row wider instead of ending in an ellipsis.
    cell.min_w(kui::Length(kui::px(0)))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(text));
    return cell;
}

// The first case that fits wins: a custom trigger, then chips, then a single value, then the
// placeholder. With A and B selected, a multiple combobox shows two chips, while a single one
// shows just A.
kui::AnyElement content(const ComboboxState& s, kui::Window& window, kui::App& app) {
    const ComboboxOptions& o = s.options;
    if (o.render_trigger)
        return (*o.render_trigger)({o.size, s.selected, o.placeholder, s.open, o.disabled}, window,
                                   app);
    if (!s.selected.empty() && s.multiple) {
        auto chips = kui::div();
        chips.flex().flex_row().flex_wrap().w_full().min_w(kui::Length(kui::px(0))).items_center();
        chips.gap(kui::rems(gap_rems));
        for (std::size_t i = 0; i < s.selected.size(); ++i)
            chips.child(selection_chip(i, s.selected[i].value, o.disabled));
        return kui::into_any(std::move(chips));
    }
    if (!s.selected.empty())
        return kui::into_any(ellipsis_text(s.selected.front().value).w_full());
    return kui::into_any(kui::div()
                             .text_color(design::design_color("muted"))
                             .child(kui::text(s.placeholder_text())));
}

// Fills the field's right end. A custom trigger gets an empty div, since it draws the whole field
// content itself; otherwise the clear button takes the chevron's place as long as there is a
// selection to clear.
kui::AnyElement trailing(const kui::Entity<ComboboxState>& state, const ComboboxState& s,
                         kui::Window& window, kui::App& app) {
    const ComboboxOptions& o = s.options;
    if (o.render_trigger)
        return kui::into_any(kui::div());
    if (o.cleanable && !s.selected.empty()) {
        // When disabled, the button is still drawn, so the field looks the same in layout, but it
        // gets no click handler.
        auto button = input_clear_button().disabled(o.disabled);
        if (!o.disabled)
            button =
                std::move(button).on_click(state_handler(state.downgrade(), &ComboboxState::clear));
        return kui::into_any(
            field_action_button(kui::into_any(std::move(button).render(window, app)), o.size));
    }
    Icon icon = o.icon ? *o.icon : Icon(IconName::path(chevron_icon_path));
    return kui::into_any(
        field_action_icon_button(std::move(icon), o.size, o.disabled, window, app));
}

kui::Div field(const kui::Entity<ComboboxState>& state, kui::Window& window, kui::App& app) {
    const ComboboxState& s = app.read(state);
    const ComboboxOptions& o = s.options;
    // Holds only for the field's own focus handle. The outline below also checks s.open, because
    // focus may sit in the list while the popup is open.
    bool focused = window.focused() && *window.focused() == s.focus_handle;
    auto colors = design::design_control_colors("input", o.disabled ? "disabled" : "normal");
    // The content cell grows from a zero basis and may shrink to nothing, while the trailing cell
    // keeps its size, so a long value gives way before the clear button or chevron does.
    auto row = kui::div();
    row.id("inner")
        .flex()
        .flex_row()
        .w_full()
        .min_w(kui::Length(kui::px(0)))
        .items_center()
        .justify_between()
        .gap(kui::rems(gap_rems))
        .child(kui::div()
                   .flex_grow(1)
                   .flex_shrink(1)
                   .flex_basis(kui::Length(kui::relative(0)))
                   .min_w(kui::Length(kui::px(0)))
                   .child(content(s, window, app)))
        .child(kui::div().flex_none().flex().items_center().justify_center().child(
            trailing(state, s, window, app)));
    // Only chips can wrap onto further lines, so multi_line is left off when a custom trigger
    // replaces them.
    FieldBoxOptions box{
        .disabled = o.disabled,
        .appearance = o.appearance,
        .size = o.size,
        .multi_line = s.multiple && !o.render_trigger,
        .style = o.style,
        .background = colors.background,
        .foreground = colors.foreground,
        .outline_visible = s.open || (focused && !o.disabled),
        .field_shadow = Theme::global(app).small_shadow,
    };
    // The listeners capture this weak handle, so the element tree doesn't keep the state alive.
    const auto weak = state.downgrade();
    // A press on the field of an open popup lies outside the popup and closes it; the click it
    // ends in leaves the popup closed.
    if (!o.disabled)
        box.on_click = [weak, toggle = state_handler(weak, &ComboboxState::toggle_menu)](
                           const kui::ClickEvent& click, kui::Window& w, kui::App& a) {
            const auto st = weak.upgrade();
            // With the popup open, a mouse press sets field_press_found_open to true and then
            // closes the popup; when the click arrives, toggling would open it again, so it ends
            // here. A keyboard click has no press before it and would meet a value left from an
            // earlier one, so it goes straight to the toggle.
            if (st && !click.is_keyboard() && a.read(*st).field_press_found_open)
                return w.stop_propagation();
            toggle(click, w, a);
        };
    // Kept in the state because popup() passes these bounds on as field_bounds.
    box.record_bounds = [weak](kui::Bounds b, kui::App& a) {
        (void)a.update(weak, [&](ComboboxState& st, ComboboxState::Cx&) { st.bounds = b; });
    };
    // Heard before the popup's own listener for a press outside it closes the popup.
    return render_field_box(std::move(box), kui::into_any(std::move(row)))
        .capture_any_mouse_down([weak](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [](ComboboxState& st, ComboboxState::Cx&) {
                // Written on each press, so a press on a closed field also resets a true left by
                // an earlier one.
                st.field_press_found_open = st.open;
            });
        });
}

// Called only while the state is open. It reads the list entity and the field bounds from the
// state, so both must be up to date by then.
kui::AnyElement popup(const kui::Entity<ComboboxState>& state, kui::Window& window, kui::App& app) {
    const ComboboxState& s = app.read(state);
    const ComboboxOptions& o = s.options;
    auto list = popup_list(s.list, o.search_placeholder, o.size, o.menu_max_height, window);
    PopupPanelOptions panel{.menu_width = o.menu_width, .field_bounds = s.bounds};
    if (o.render_footer)
        panel.footer = (*o.render_footer)(window, app);
    // A press outside closes the popup and goes on to what it lands on, the clear button among
    // them.
    panel.on_outside_press = state_handler(state.downgrade(), &ComboboxState::dismiss_press);
    return render_popup_panel(kui::into_any(std::move(list)), std::move(panel), window);
}

}  // namespace

kui::Div selection_chip(std::size_t index, const kui::SharedString& label, bool disabled) {
    auto chip = kui::div();
    // The index is part of the id, so two chips with the same label remain separate elements.
    chip.id(kui::ElementId(kui::SharedString("selection-chip"), index))
        .flex()
        .flex_row()
        .items_center()
        .h(kui::rems(chip_height_rems))
        .min_w(kui::Length(kui::px(0)))
        .max_w(kui::Length(kui::relative(1)))
        .flex_none()
        .px(kui::rems(chip_padding_rems))
        .rounded(kui::rems(chip_radius_rems))
        .bg(design::design_color(disabled ? "subtle" : "secondary"))
        .text_color(design::design_color(disabled ? "muted" : "foreground"))
        .tooltip(text_tooltip(label))
        .child(ellipsis_text(label));
    return design::apply_type_spec(std::move(chip), design::TypeRole::T1);
}

// Consumes the Combobox: its options are moved into the state, and from there on everything reads
// s.options, as the member has been moved from.
kui::AnyElement Combobox::render(kui::Window& window, kui::App& app) && {
    app.update(state, [&](ComboboxState& s, ComboboxState::Cx& cx) {
        s.sync_options(std::move(options), window, cx);
        // The list follows the state's search switch and check mark.
        cx.app().update(s.list, [&](ComboboxList& l, ComboboxList::Cx& lcx) {
            // Calls set_searchable only when the switch really changes, not on every render.
            if (l.searchable != s.searchable)
                l.set_searchable(s.searchable, lcx);
            l.delegate.check_icon = s.check_icon;
        });
    });
    // Read after the update above, so that the field and popup are drawn with this render's
    // options.
    const ComboboxState& s = app.read(state);
    auto weak = state.downgrade();
    auto trigger = field(state, window, app);
    // While open the field stands in the tab order for the list's focus, so Tab or Shift-Tab
    // from the list leaves the combobox and the popup closes behind it.
    if (!s.options.disabled)
        trigger.track_focus((s.open ? s.menu_target(app) : s.focus_handle).tab_stop(true));
    auto container = kui::div();
    // Without an id from the caller, the entity's id keeps several comboboxes in one window apart.
    container.id(id ? *id : kui::ElementId(kui::SharedString("multi-combo-box"), state.id()))
        .key_context("Combobox")
        .w_full()
        .relative_position()
        .flex()
        .flex_col()
        .on_action<ui::SelectUp>(state_handler(weak, &ComboboxState::open_for_keys))
        .on_action<ui::SelectDown>(state_handler(weak, &ComboboxState::open_for_keys))
        .on_action<ui::Confirm>(state_handler(weak, &ComboboxState::open_on_confirm))
        .on_action<ui::Cancel>(state_handler(weak, &ComboboxState::dismiss))
        .child(std::move(trigger));
    // As a child of the container, the popup lies within its key context and beneath its action
    // handlers.
    if (s.open)
        container.child(popup(state, window, app));
    return kui::into_any(std::move(container));
}

}  // namespace orsolt::ui
