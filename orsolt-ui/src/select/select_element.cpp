#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/list/list.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using Propagation = SelectState::Propagation;

// A long list of choices scrolls inside the popup past this height.
constexpr float popup_max_height_rems = 300.f / 14;

// Runs a handler of the state and passes its answer to the dispatch.
template <class Handler>
auto state_handler(kui::Entity<SelectState> state, Handler handler) {
    return [state, handler](const auto&, kui::Window& window, kui::App& app) {
        Propagation p = app.update(state, [&](SelectState& s, kui::Context<SelectState>& cx) {
            return (s.*handler)(window, cx);
        });
        if (p == Propagation::go_on)
            window.propagate();
        else
            window.stop_propagation();
    };
}

kui::Div field(const SelectState& state) {
    bool empty = state.selected_values.empty();
    auto colors = design::design_control_colors("input", state.disabled ? "disabled" : "normal");
    auto f = kui::div();
    f.flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(kui::rems(design::design_geometry("action_gap")))
        .h(kui::rems(design::design_geometry("control")))
        .px(kui::rems(8.f / 14))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .border_color(colors.border)
        .bg(colors.background)
        .text_color(empty ? design::design_color("muted") : colors.foreground)
        .child(kui::text(empty ? state.placeholder : state.selected_values.front().value))
        .child(Icon("icons/chevrons-up-down.svg").with_size(SizeStep::small()));
    f.refine_style(state.style);
    return f;
}

// The popup holds the select's list: its rows, search, keys and clicks are the list's.
kui::AnyElement popup(const kui::Entity<SelectState>& state, kui::App& app) {
    const SelectState& s = app.read(state);
    kui::Entity<SelectList> list = s.list;
    auto column = kui::div();
    column.id("select-popup")
        .flex()
        .flex_col()
        .p(kui::rems(4.f / 14))
        .mt(kui::rems(4.f / 14))
        .min_w(kui::rems(160.f / 14))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .border_color(design::design_color("border"))
        .bg(design::design_color("floating"))
        .shadow(design::design_floating_shadow(14))
        // Escape ends here: the list has closed the select, and what holds the select (a dialog)
        // keeps its own escape.
        .on_action<ui::Cancel>([](const ui::Cancel&, kui::Window&, kui::App&) {})
        .child(List<SearchableListAdapter>(list).max_h(kui::rems(popup_max_height_rems)));
    return kui::into_any(kui::deferred(kui::anchored().child(std::move(column))));
}

}  // namespace

kui::AnyElement SelectElement::render(kui::Window& window, kui::App& app) && {
    app.update(state, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.sync_props({std::move(style), std::move(placeholder), disabled, std::move(on_change)},
                     window, cx);
    });
    const SelectState& s = app.read(state);
    auto trigger = field(s);
    trigger.id(id)
        .key_context("Select")
        .track_focus(s.focus_handle)
        .on_click(state_handler(state, &SelectState::toggle_open))
        .on_action<ui::Confirm>(state_handler(state, &SelectState::on_confirm))
        .on_action<ui::SelectUp>(state_handler(state, &SelectState::on_select_up_down))
        .on_action<ui::SelectDown>(state_handler(state, &SelectState::on_select_up_down))
        .on_action<ui::Cancel>(state_handler(state, &SelectState::on_cancel));
    if (!s.disabled)
        trigger = field_hover(std::move(trigger));
    auto wrapper = kui::div();
    wrapper.flex().flex_col().relative_position().child(std::move(trigger));
    // The popup hangs from the field's bottom edge and paints over what follows.
    if (s.open)
        wrapper.child(kui::div()
                          .absolute()
                          .left(kui::px(0))
                          .top(kui::Length(kui::relative(1)))
                          .child(popup(state, app)));
    return kui::into_any(std::move(wrapper));
}

}  // namespace orsolt::ui
