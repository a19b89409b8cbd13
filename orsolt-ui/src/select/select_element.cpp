#include "orsolt-ui/select/select_element.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

using Propagation = SelectState::Propagation;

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

kui::Div field(const SelectState& state, const kui::SharedString& placeholder) {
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
        .child(kui::text(empty ? placeholder : state.selected_values.front().value))
        .child(Icon("icons/chevrons-up-down.svg").with_size(SizeStep::small()));
    return f;
}

kui::Div popup_row(const PopupListState& list, std::size_t row) {
    bool highlighted = list.selected_index && list.selected_index->row == row;
    IndexPath position{.section = 0, .row = row, .column = 0};
    auto r = kui::div();
    r.id(kui::ElementId(kui::SharedString(position.element_id())))
        .flex()
        .items_center()
        .h(kui::rems(design::design_geometry("menu_row")))
        .px(kui::rems(design::design_geometry("menu_padding_x")))
        .rounded(kui::rems(design::design_geometry("radius")))
        .child(kui::text(list.adapter.items[row]));
    if (highlighted)
        r.bg(design::design_color("selected"));
    return list_row_hover(std::move(r));
}

// Moves the popup's highlight one row down (or up), wrapping at the ends; with no highlight,
// down starts at the first row and up at the last.
void move_highlight(const kui::Entity<PopupListState>& list, bool down, kui::App& app) {
    app.update(list, [&](PopupListState& l, kui::Context<PopupListState>& cx) {
        std::size_t count = l.adapter.items.size();
        if (count == 0)
            return;
        std::size_t row = l.selected_index ? l.selected_index->row : (down ? count - 1 : 0);
        l.select_row(down ? (row + 1) % count : (row + count - 1) % count);
        cx.notify();
    });
}

kui::AnyElement popup(const kui::Entity<SelectState>& state, kui::Window& window, kui::App& app) {
    const SelectState& s = app.read(state);
    kui::Entity<PopupListState> list = s.list;
    const PopupListState& l = app.read(list);
    auto column = kui::div();
    column.id("select-popup")
        .key_context("List")
        .track_focus(l.focus)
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
        .on_action<ui::SelectUp>([list](const ui::SelectUp&, kui::Window&, kui::App& a) {
            move_highlight(list, false, a);
        })
        .on_action<ui::SelectDown>([list](const ui::SelectDown&, kui::Window&, kui::App& a) {
            move_highlight(list, true, a);
        })
        .on_action<ui::Confirm>([list](const ui::Confirm&, kui::Window& w, kui::App& a) {
            const PopupListState& pl = a.read(list);
            if (pl.selected_index && pl.selected_index->row < pl.adapter.items.size())
                (*pl.adapter.on_confirm)(pl.adapter.items[pl.selected_index->row], w, a);
        })
        .on_action<ui::Cancel>([list](const ui::Cancel&, kui::Window& w, kui::App& a) {
            (*a.read(list).adapter.on_cancel)(w, a);
        });
    if (l.adapter.items.empty())
        column.child((*l.adapter.render_empty)(window, app));
    for (std::size_t row = 0; row < l.adapter.items.size(); ++row) {
        column.child(popup_row(l, row).on_click(
            [state, row](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                a.update(state, [&](SelectState& st, kui::Context<SelectState>& cx) {
                    st.set_selected_index(row, w, cx);
                    (void)st.on_cancel(w, cx);
                });
                w.stop_propagation();
            }));
    }
    return kui::into_any(kui::deferred(kui::anchored().child(std::move(column))));
}

}  // namespace

kui::AnyElement SelectElement::render(kui::Window& window, kui::App& app) && {
    app.update(state, [&](SelectState& s, kui::Context<SelectState>& cx) {
        if (s.disabled != disabled)
            s.sync_disabled(disabled, window, cx);
    });
    const SelectState& s = app.read(state);
    auto trigger = field(s, placeholder);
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
                          .child(popup(state, window, app)));
    return kui::into_any(std::move(wrapper));
}

}  // namespace orsolt::ui
