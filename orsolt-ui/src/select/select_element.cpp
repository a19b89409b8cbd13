#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/input/field_action.hpp"
#include "orsolt-ui/picker/picker_field.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using Propagation = SelectState::Propagation;

constexpr IconName::Value chevron_icon_path = IconName::figma_chevron_down;
constexpr float title_row_gap_px = 4;

void apply(Propagation p, kui::Window& window) {
    if (p == Propagation::go_on)
        window.propagate();
    else
        window.stop_propagation();
}

// Runs a handler of the state and passes its answer to the dispatch; a state gone by then
// does nothing.
template <class Handler>
auto state_handler(kui::WeakEntity<SelectState> state, Handler handler) {
    return [state, handler](const auto&, kui::Window& window, kui::App& app) {
        auto p = app.update(state, [&](SelectState& s, kui::Context<SelectState>& cx) {
            return (s.*handler)(window, cx);
        });
        if (p)
            apply(*p, window);
    };
}

kui::AnyElement title_cell(const SelectState& s, kui::Window& window, kui::App& app) {
    auto title = kui::div();
    title.id("title")
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::Length(kui::relative(0)))
        .min_w(kui::Length(kui::px(0)))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis();
    auto label = kui::div();
    const SearchableListAdapter& items = app.read(s.list).delegate;
    if (std::optional<kui::SharedString> shown = s.highlighted_title(app)) {
        if (s.disabled)
            label.text_color(design::design_color("muted"));
        if (items.title_element)
            label.child((*items.title_element)(*s.highlighted_item(app), window, app));
        else
            label.child(kui::text(*shown));
    } else {
        label.text_color(design::design_color("muted")).child(kui::text(s.placeholder_text()));
    }
    title.child(std::move(label));
    return kui::into_any(std::move(title));
}

kui::AnyElement suffix(const kui::Entity<SelectState>& state, const SelectState& s,
                       kui::Window& window, kui::App& app) {
    bool show_clear = s.cleanable && app.read(s.list).selected_index.has_value();
    if (show_clear) {
        // A disabled select shows the button disabled; like any disabled button it keeps its
        // click from what lies around it.
        kui::ClickHandler on_click = [](const kui::ClickEvent&, kui::Window&, kui::App&) {};
        if (!s.disabled)
            on_click = state_handler(state.downgrade(), &SelectState::clear);
        auto drawn = input_clear_button()
                         .disabled(s.disabled)
                         .on_click(std::move(on_click))
                         .render(window, app);
        return kui::into_any(field_action_button(kui::into_any(std::move(drawn)), s.size));
    }
    Icon icon = s.icon ? *s.icon : Icon(IconName::path(chevron_icon_path));
    return kui::into_any(
        field_action_icon_button(std::move(icon), s.size, s.disabled, window, app));
}

kui::Div field(const kui::Entity<SelectState>& state, kui::Window& window, kui::App& app) {
    const SelectState& s = app.read(state);
    bool focused = window.focused() && *window.focused() == s.focus_handle;
    auto colors = design::design_control_colors("input", s.disabled ? "disabled" : "normal");
    auto row = kui::div();
    row.id("inner")
        .flex()
        .flex_row()
        .w_full()
        .items_center()
        .justify_between()
        .gap(kui::rems(title_row_gap_px / 14))
        .child(title_cell(s, window, app))
        .child(suffix(state, s, window, app));
    FieldBoxOptions options{
        .disabled = s.disabled,
        .appearance = s.appearance,
        .size = s.size,
        .style = s.style,
        .background = colors.background,
        .foreground = colors.foreground,
        .outline_visible = s.open || (focused && !s.disabled),
        .field_shadow = Theme::global(app).small_shadow,
    };
    // While open the field takes no click: a press on it lies outside the popup and closes it.
    // A disabled field takes none either, so its clicks go on to what lies around it.
    if (!s.open && !s.disabled)
        options.on_click = state_handler(state.downgrade(), &SelectState::toggle_open);
    options.record_bounds = [weak = state.downgrade()](kui::Bounds b, kui::App& a) {
        // No notify: the bounds are read by the next frame's popup, not redrawn for.
        (void)a.update(weak, [&](SelectState& st, kui::Context<SelectState>&) { st.bounds = b; });
    };
    return render_field_box(std::move(options), kui::into_any(std::move(row)));
}

kui::AnyElement popup(const kui::Entity<SelectState>& state, kui::Window& window, kui::App& app) {
    const SelectState& s = app.read(state);
    auto list = popup_list(s.list, s.search_placeholder, s.size, s.menu_max_height, window);
    PopupPanelOptions options{.menu_width = s.menu_width, .field_bounds = s.bounds};
    options.on_outside_press = state_handler(state.downgrade(), &SelectState::on_outside_press);
    return render_popup_panel(kui::into_any(std::move(list)), std::move(options), window);
}

}  // namespace

kui::AnyElement SelectElement::render(kui::Window& window, kui::App& app) && {
    app.update(state, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.sync_props({.style = std::move(style),
                      .placeholder = std::move(placeholder),
                      .disabled = disabled,
                      .size = size,
                      .search_placeholder = std::move(search_placeholder),
                      .menu_width = menu_width,
                      .menu_max_height = menu_max_height,
                      .cleanable = cleanable,
                      .appearance = appearance,
                      .icon = std::move(icon),
                      .empty = std::move(empty)},
                     window, cx);
    });
    const SelectState& s = app.read(state);
    auto weak = state.downgrade();
    auto trigger = field(state, window, app);
    // While open the field stands in the tab order for the list's focus, so Tab or Shift-Tab
    // from the list moves on to the controls beside the select.
    if (!s.disabled)
        trigger.track_focus(
            (s.open ? list_focus_target(app.read(s.list), app) : s.focus_handle).tab_stop(true));
    auto container = kui::div();
    container.id(id)
        .key_context("Select")
        .flex()
        .flex_col()
        .size_full()
        .relative_position()
        .on_action<ui::SelectUp>(state_handler(weak, &SelectState::on_select_up_down))
        .on_action<ui::SelectDown>(state_handler(weak, &SelectState::on_select_up_down))
        .on_action<ui::Confirm>(state_handler(weak, &SelectState::on_confirm))
        .on_action<ui::Cancel>(state_handler(weak, &SelectState::on_cancel))
        .child(std::move(trigger));
    // The popup follows the field in the box, so it hangs below it and takes the box's keys.
    if (s.open)
        container.child(popup(state, window, app));
    return kui::into_any(std::move(container));
}

}  // namespace orsolt::ui
