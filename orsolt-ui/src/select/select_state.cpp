#include "orsolt-ui/select/select_state.hpp"

#include "orsolt-ui/state/global_state.hpp"

#include "ui-framework/app.hpp"

#include <algorithm>

namespace orsolt::ui {

std::optional<IndexPath> PopupListState::select_row(std::size_t row) {
    if (row >= adapter.items.size())
        return std::nullopt;
    selected_index = IndexPath{.section = 0, .row = row, .column = 0};
    return selected_index;
}

bool PopupListState::contains_focus(const kui::Window& window) const {
    auto focused = window.focused();
    if (!focused)
        return false;
    return *focused == focus || (search_focus && *focused == *search_focus);
}

namespace {

// The popup list's confirm and cancel run after the current update, in the same window; a
// window gone by then does nothing.
SearchableListAdapter adapter_for(std::vector<kui::SharedString> items,
                                  kui::WeakEntity<SelectState> owner) {
    auto on_confirm = [owner](const kui::SharedString& item, kui::Window& window, kui::App& app) {
        kui::WindowHandle handle = window.handle();
        app.defer([owner, item, handle](kui::App& app) {
            (void)app.update(owner, [&](SelectState& state, kui::Context<SelectState>& cx) {
                kui::Window* w = app.find_window(handle);
                if (!w)
                    return;
                auto& items = app.read(state.list).adapter.items;
                auto row = std::find(items.begin(), items.end(), item);
                if (row != items.end())
                    state.set_selected_index(static_cast<std::size_t>(row - items.begin()), *w, cx);
                (void)state.on_cancel(*w, cx);
            });
        });
    };
    auto on_cancel = [owner](kui::Window& window, kui::App& app) {
        kui::WindowHandle handle = window.handle();
        app.defer([owner, handle](kui::App& app) {
            (void)app.update(owner, [&](SelectState& state, kui::Context<SelectState>& cx) {
                if (kui::Window* w = app.find_window(handle))
                    (void)state.on_cancel(*w, cx);
            });
        });
    };
    auto render_empty = [](kui::Window&, kui::App& app) { return default_list_empty_state(app); };
    return SearchableListAdapter::make(std::move(items), on_confirm, on_cancel, render_empty);
}

}  // namespace

SelectState SelectState::make(std::vector<kui::SharedString> items,
                              std::optional<IndexPath> selected, kui::Window& window,
                              kui::Context<SelectState>& cx) {
    PopupListState list_state;
    list_state.adapter = adapter_for(std::move(items), cx.weak_entity());
    std::vector<SelectedEntry> initial;
    if (selected && selected->row < list_state.adapter.items.size()) {
        initial.push_back({*selected, list_state.adapter.items[selected->row]});
        list_state.selected_index = *selected;
    }
    list_state.adapter.selected = initial;
    SelectState state(cx.app().new_entity_with(std::move(list_state)));
    state.selected_values = std::move(initial);

    auto weak = cx.weak_entity();
    auto focus_out = [weak](const kui::FocusOutEvent&, kui::Window& w, kui::App& app) {
        (void)app.update(
            weak, [&](SelectState& s, kui::Context<SelectState>& c) { s.on_focus_out(w, c); });
    };
    const PopupListState& list = cx.app().read(state.list);
    state.subscriptions_.push_back(window.on_focus_out(state.focus_handle, focus_out));
    state.subscriptions_.push_back(window.on_focus_out(list.focus, focus_out));
    if (list.search_focus)
        state.subscriptions_.push_back(window.on_focus_out(*list.search_focus, focus_out));
    return state;
}

std::optional<IndexPath> SelectState::committed_position() const {
    if (selected_values.empty())
        return std::nullopt;
    return selected_values.front().position;
}

std::vector<kui::SharedString> SelectState::selected_texts() const {
    std::vector<kui::SharedString> texts;
    for (const SelectedEntry& entry : selected_values)
        texts.push_back(entry.value);
    return texts;
}

void SelectState::set_open(bool now_open, kui::Context<SelectState>& cx) {
    open = now_open;
    if (now_open)
        GlobalState::global_mut(cx.app()).open_popup(focus_handle);
    else
        GlobalState::global_mut(cx.app()).close_popup(focus_handle);
    cx.notify();
}

void SelectState::on_focus_out(kui::Window& window, kui::Context<SelectState>& cx) {
    if (cx.app().read(list).contains_focus(window))
        return;
    if (auto focused = window.focused(); focused && *focused == focus_handle)
        return;
    // A row only highlighted while browsing gives way to the committed choice.
    std::optional<IndexPath> committed = committed_position();
    cx.app().update(list, [&](PopupListState& l, kui::Context<PopupListState>&) {
        if (l.selected_index != committed)
            l.selected_index = committed;
    });
    set_open(false, cx);
}

void SelectState::set_selected_index(std::size_t row, kui::Window&, kui::Context<SelectState>& cx) {
    if (disabled)
        return;
    std::vector<SelectedEntry> values;
    cx.app().update(list, [&](PopupListState& l, kui::Context<PopupListState>&) {
        if (auto position = l.select_row(row))
            values.push_back({*position, l.adapter.items[position->row]});
    });
    selected_values = std::move(values);
    cx.app().update(list, [&](PopupListState& l, kui::Context<PopupListState>&) {
        l.adapter.selected = selected_values;
    });
    cx.emit(SelectEvent{SelectEvent::Kind::change, {}});
    cx.notify();
}

SelectState::Propagation SelectState::toggle_open(kui::Window& window,
                                                  kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    set_open(!open, cx);
    if (open)
        window.focus(cx.app().read(list).focus_target());
    return Propagation::stop;
}

SelectState::Propagation SelectState::on_confirm(kui::Window& window,
                                                 kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    if (!open)
        set_open(true, cx);
    window.focus(cx.app().read(list).focus_target());
    return Propagation::go_on;
}

SelectState::Propagation SelectState::on_select_up_down(kui::Window& window,
                                                        kui::Context<SelectState>& cx) {
    return on_confirm(window, cx);
}

SelectState::Propagation SelectState::on_cancel(kui::Window& window,
                                                kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    // A closed select leaves escape to outer handlers, such as a dialog's.
    if (!open)
        return Propagation::go_on;
    cx.emit(SelectEvent{SelectEvent::Kind::confirm, selected_texts()});
    set_open(false, cx);
    window.focus(focus_handle);
    return Propagation::stop;
}

SelectState::Propagation SelectState::clear(kui::Window&, kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    selected_values.clear();
    cx.app().update(list, [&](PopupListState& l, kui::Context<PopupListState>&) {
        l.selected_index.reset();
        l.adapter.selected.clear();
    });
    cx.emit(SelectEvent{SelectEvent::Kind::change, {}});
    cx.notify();
    return Propagation::stop;
}

void SelectState::sync_disabled(bool now_disabled, kui::Window& window,
                                kui::Context<SelectState>& cx) {
    disabled = now_disabled;
    if (!disabled)
        return;
    if (open) {
        std::optional<IndexPath> committed = committed_position();
        cx.app().update(list, [&](PopupListState& l, kui::Context<PopupListState>&) {
            l.selected_index = committed;
        });
        set_open(false, cx);
    }
    auto focused = window.focused();
    if ((focused && *focused == focus_handle) || cx.app().read(list).contains_focus(window))
        window.blur();
}

}  // namespace orsolt::ui
