/*
 * Keeps a select's committed choice, its popup list's highlight and its open flag in step. The
 * committed choice lives twice, in selected_values here and in the list delegate's selected, and
 * the methods that change one write the other. The list's selected index is a separate thing, a
 * highlight that can wander while the popup is open. A row confirmed in the list comes back
 * through a deferred callback to confirm_row, which commits it, emits the event and closes the
 * popup. Opening and closing also register the focus handle with GlobalState, so the two have to
 * stay paired.
 */
#include "orsolt-ui/select/select_state.hpp"

#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "orsolt-ui/styled/select_empty_content.hpp"

#include "ui-framework/app.hpp"

#include <algorithm>

namespace orsolt::ui {

// Reads the list's own searchable flag, which set_open brings in line with the select's; callers
// therefore open the popup first and ask for the focus target after.
const kui::FocusHandle& list_focus_target(const SelectList& list, const kui::App& app) {
    return list.searchable ? app.read(list.query_input).focus_handle : list.focus_handle;
}

bool list_contains_focus(const SelectList& list, const kui::Window& window, const kui::App& app) {
    return list.is_focused(window, app);
}

namespace {

// The choice of item `item`, made at the row that shows it (its own place when no row does).
SelectedEntry entry_of(const SearchableListAdapter& rows, std::size_t item) {
    // The index is not checked here: both callers test it against items.size() first.
    return {rows.list_position(item).value_or(IndexPath{.row = item}), item, rows.items[item]};
}

// The popup list's confirm and cancel run after the current update, in the same window; a
// window gone by then does nothing.
SearchableListAdapter adapter_for(std::vector<kui::SharedString> items,
                                  kui::WeakEntity<SelectState> owner) {
    // The owner is held weakly because the state holds the list and the list holds these
    // callbacks; a strong handle would keep the ring alive for good.
    auto on_confirm = [owner](const kui::SharedString& item, kui::Window& window, kui::App& app) {
        kui::WindowHandle handle = window.handle();
        // confirm_row updates the list, which may still be in the middle of its own update when it
        // calls this. The window travels as a handle, since the reference does not outlast the
        // call.
        app.defer([owner, item, handle](kui::App& app) {
            (void)app.update(owner, [&](SelectState& state, kui::Context<SelectState>& cx) {
                kui::Window* w = app.find_window(handle);
                if (!w)
                    return;
                // Looked up when the deferred step runs, because the items may have been replaced
                // since the row was confirmed.
                auto& items = app.read(state.list).delegate.items;
                // The confirmed row's own item, by its storage, so that two rows of one text
                // stay two choices; a text given anew is found by its text.
                auto row = std::find_if(items.begin(), items.end(), [&](const auto& each) {
                    // With items A, B, A in separate storage, confirming the last gives row 2,
                    // where the text alone would stop at row 0. The text is compared as well
                    // because a shorter view can start at the same address.
                    return each.view().data() == item.view().data() && each == item;
                });
                if (row == items.end())
                    row = std::find(items.begin(), items.end(), item);
                // A text that is no longer among the items confirms nothing and leaves the popup
                // open.
                if (row != items.end())
                    state.confirm_row(static_cast<std::size_t>(row - items.begin()), *w, cx);
            });
        });
    };
    auto on_cancel = [owner](kui::Window& window, kui::App& app) {
        kui::WindowHandle handle = window.handle();
        app.defer([owner, handle](kui::App& app) {
            (void)app.update(owner, [&](SelectState& state, kui::Context<SelectState>& cx) {
                kui::Window* w = app.find_window(handle);
                if (!w)
                    return;
                // close_menu leaves the highlight where it is, so it is put back on the committed
                // choice here.
                state.restore_list_selection(cx);
                state.close_menu(*w, cx);
            });
        });
    };
    return SearchableListAdapter::make(std::move(items), on_confirm, on_cancel,
                                       searchable_list_empty_content(std::move(owner)));
}

}  // namespace

// Builds the list around its starting choice, then makes the state and ties its focus and release
// handling to it. The adapter has to be complete before SelectList::make takes it over.
SelectState SelectState::make(std::vector<kui::SharedString> items,
                              std::optional<IndexPath> selected, kui::Window& window,
                              kui::Context<SelectState>& cx) {
    SearchableListAdapter adapter = adapter_for(std::move(items), cx.weak_entity());
    std::vector<SelectedEntry> initial;
    // The path's row doubles as the item index: with three items, row 2 is committed and row 3
    // leaves the choice empty.
    if (selected && selected->row < adapter.items.size())
        initial.push_back({*selected, selected->row, adapter.items[selected->row]});
    adapter.selected = initial;
    kui::Entity<SelectList> list = SelectList::make(std::move(adapter), window, cx.app());
    // A row past the items stands in the list all the same: the field then shows the
    // placeholder, and a cleanable select its clear button.
    if (selected)
        cx.app().update(list, [&](SelectList& l, SelectList::Cx&) {
            l.set_selected_index(initial.empty() ? *selected
                                                 : l.delegate.list_position(initial.front().item));
        });
    SelectState state(std::move(list));
    state.selected_values = std::move(initial);

    auto weak = cx.weak_entity();
    auto focus_out = [weak](const kui::FocusOutEvent&, kui::Window& w, kui::App& app) {
        (void)app.update(
            weak, [&](SelectState& s, kui::Context<SelectState>& c) { s.on_focus_out(w, c); });
    };
    const SelectList& l = cx.app().read(state.list);
    // Focus can sit on the field, on the list or in its query input, so the three are watched
    // alike; on_focus_out then sorts out moves between them from moves that leave the select.
    state.subscriptions_.push_back(window.on_focus_out(state.focus_handle, focus_out));
    state.subscriptions_.push_back(window.on_focus_out(l.focus_handle, focus_out));
    state.subscriptions_.push_back(
        window.on_focus_out(cx.app().read(l.query_input).focus_handle, focus_out));
    // A state released while open will not get to close_popup, so its handle is taken out of
    // GlobalState here.
    cx.on_release([](SelectState& gone, kui::App& app) {
        if (gone.open)
            GlobalState::forget_dropped_owner(app, gone.focus_handle);
    });
    return state;
}

// The committed choice follows its text, not its position: with B chosen, new items C, A, B keep
// it at row 2. A text that is gone clears the choice, and no event is emitted for that. Among
// equal texts the first one wins.
void SelectState::set_items(std::vector<kui::SharedString> items, kui::Context<SelectState>& cx) {
    std::optional<std::size_t> kept;
    if (!selected_values.empty()) {
        // This search has to come before items is moved into the delegate below.
        auto found = std::find(items.begin(), items.end(), selected_values.front().value);
        if (found != items.end())
            kept = static_cast<std::size_t>(found - items.begin());
    }
    cx.app().update(list, [&](SelectList& l, SelectList::Cx& lcx) {
        l.delegate.set_items(std::move(items));
        lcx.notify();
    });
    // keep_committed reads the delegate's new items, and the highlight may be placed from the
    // choice it leaves, so the order of these steps matters.
    keep_committed(kept, cx);
    highlight_replaced_rows(cx);
    cx.notify();
}

// Shows a choice made by the owner: no event is emitted, and a disabled select takes it too. No
// row, or one past the items, clears the choice.
void SelectState::show_value(std::optional<std::size_t> row, kui::Context<SelectState>& cx) {
    keep_committed(row, cx);
    // While the popup is open the highlight is the person's (the search's first match or the
    // row the arrow keys reached); a closed field shows the committed choice.
    if (!open)
        restore_list_selection(cx);
    cx.notify();
}

// Builds the entries once, copies them to the list and moves them into the state, so both sides
// hold the same choice. It neither moves the highlight nor asks for a redraw; set_items and
// show_value do that afterwards.
void SelectState::keep_committed(std::optional<std::size_t> row, kui::Context<SelectState>& cx) {
    std::vector<SelectedEntry> values;
    cx.app().update(list, [&](SelectList& l, SelectList::Cx&) {
        if (row && *row < l.delegate.items.size())
            values.push_back(entry_of(l.delegate, *row));
        l.delegate.selected = values;
    });
    selected_values = std::move(values);
}

// A closed select goes back to its committed choice, an open one to its first item.
void SelectState::highlight_replaced_rows(kui::Context<SelectState>& cx) {
    if (!open) {
        restore_list_selection(cx);
        return;
    }
    // The rows of an open popup were replaced to answer the person's search: as the list's own
    // search does, the first of them is highlighted, so that Enter confirms it.
    cx.app().update(list, [&](SelectList& l, SelectList::Cx& lcx) {
        // list_position turns an item index into a place in the list, and may give none when no
        // row shows the item; the highlight is then cleared.
        std::optional<IndexPath> first =
            l.delegate.items.empty() ? std::nullopt : l.delegate.list_position(0);
        l.set_selected_index_and_scroll(first, lcx);
    });
}

// Sets the select's flag but not the list's, which follows at the next set_open.
void SelectState::set_owner_search(OwnerSearch search, kui::Context<SelectState>& cx) {
    auto shared = std::make_shared<const OwnerSearch>(std::move(search));
    cx.app().update(list,
                    [&](SelectList& l, SelectList::Cx&) { l.delegate.owner_search = shared; });
    searchable = true;
    cx.notify();
}

// selected_values stays as it is. The highlight is placed anew because sections can change where
// an item stands in the list.
void SelectState::set_sections(std::vector<ItemSection> sections, kui::Context<SelectState>& cx) {
    cx.app().update(list, [&](SelectList& l, SelectList::Cx& lcx) {
        l.delegate.set_sections(std::move(sections));
        lcx.notify();
    });
    highlight_replaced_rows(cx);
    cx.notify();
}

// Highlights the first committed entry by asking where its item stands now, not by its stored
// path. With nothing committed, or an item no row shows, the highlight is cleared.
void SelectState::restore_list_selection(kui::Context<SelectState>& cx) {
    cx.app().update(list, [&](SelectList& l, SelectList::Cx&) {
        std::optional<IndexPath> shown =
            selected_values.empty() ? std::nullopt
                                    : l.delegate.list_position(selected_values.front().item);
        if (l.selected_index != shown)
            l.set_selected_index(shown);
    });
}

std::vector<kui::SharedString> SelectState::selected_texts() const {
    std::vector<kui::SharedString> texts;
    for (const SelectedEntry& entry : selected_values)
        texts.push_back(entry.value);
    return texts;
}

// Goes from the highlighted place back to an item index. The range test matters because make can
// leave a highlight past the items.
std::optional<std::size_t> SelectState::highlighted_item(const kui::App& app) const {
    const SelectList& l = app.read(list);
    if (!l.selected_index)
        return std::nullopt;
    std::optional<std::size_t> row = l.delegate.item_row(*l.selected_index);
    if (!row || *row >= l.delegate.items.size())
        return std::nullopt;
    return row;
}

// highlighted_item has already tested the index, so it can be used directly.
std::optional<kui::SharedString> SelectState::highlighted_title(const kui::App& app) const {
    std::optional<std::size_t> row = highlighted_item(app);
    if (!row)
        return std::nullopt;
    return app.read(list).delegate.items[*row];
}

kui::SharedString SelectState::placeholder_text() const {
    if (placeholder)
        return *placeholder;
    return kui::SharedString(std::string(localized("Select.placeholder")));
}

// Tests neither disabled nor whether the flag changes, and leaves focus to the caller;
// on_focus_out may call it on a select that is already closed.
void SelectState::set_open(bool now_open, kui::Context<SelectState>& cx) {
    open = now_open;
    if (now_open) {
        // The popup opens with the search field the select asks for.
        cx.app().update(list, [&](SelectList& l, SelectList::Cx& lcx) {
            // Done before the caller moves focus, as list_focus_target picks its handle by this
            // flag.
            if (l.searchable != searchable)
                l.set_searchable(searchable, lcx);
        });
        GlobalState::global_mut(cx.app()).open_popup(focus_handle);
    } else {
        GlobalState::global_mut(cx.app()).close_popup(focus_handle);
    }
    cx.notify();
}

// Runs when focus leaves the field, the list or the query input. If it has landed in another part
// of the same select, the popup stays open.
void SelectState::on_focus_out(kui::Window& window, kui::Context<SelectState>& cx) {
    if (list_contains_focus(cx.app().read(list), window, cx.app()))
        return;
    if (auto focused = window.focused(); focused && *focused == focus_handle)
        return;
    // A row only highlighted while browsing gives way to the committed choice.
    restore_list_selection(cx);
    // close_menu would pull focus back to the field, though it has just gone elsewhere, so the
    // popup is closed without it.
    set_open(false, cx);
}

// Commits a row and moves the highlight to it, even while the popup is open, which show_value does
// not do. A row past the items commits an empty choice.
void SelectState::set_selected_index(std::size_t row, kui::Context<SelectState>& cx) {
    if (disabled)
        return;
    std::vector<SelectedEntry> values;
    cx.app().update(list, [&](SelectList& l, SelectList::Cx&) {
        l.set_selected_index(l.delegate.list_position(row));
        if (row < l.delegate.items.size())
            values.push_back(entry_of(l.delegate, row));
    });
    selected_values = std::move(values);
    cx.app().update(list,
                    [&](SelectList& l, SelectList::Cx&) { l.delegate.selected = selected_values; });
    cx.notify();
}

// A confirm is deferred, so it can arrive after the popup has closed or the select was disabled;
// it is then dropped.
void SelectState::confirm_row(std::size_t row, kui::Window& window, kui::Context<SelectState>& cx) {
    if (disabled || !open)
        return;
    set_selected_index(row, cx);
    // The event goes out after the commit, so it carries the new texts. on_cancel then serves just
    // to close the popup and refocus the field; it does not undo the choice.
    cx.emit(SelectEvent{selected_texts()});
    (void)on_cancel(window, cx);
}

SelectState::Propagation SelectState::toggle_open(kui::Window& window,
                                                  kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    set_open(!open, cx);
    // Tests the flag set_open has just flipped, so focus moves to the list on opening and stays
    // put on closing.
    if (open)
        window.focus(list_focus_target(cx.app().read(list), cx.app()));
    return Propagation::stop;
}

// Opens a closed select or refocuses the list of an open one, then lets the key go on. It commits
// no row itself; that comes through the list's own confirm callback.
SelectState::Propagation SelectState::on_confirm(kui::Window& window,
                                                 kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    if (!open)
        set_open(true, cx);
    window.focus(list_focus_target(cx.app().read(list), cx.app()));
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
    close_menu(window, cx);
    return Propagation::stop;
}

void SelectState::close_menu(kui::Window& window, kui::Context<SelectState>& cx) {
    if (disabled)
        return;
    // Closing chooses nothing: only a confirmed row tells the owner of a choice.
    set_open(false, cx);
    // on_focus_out counts the field as part of the select, so this move does not count as leaving
    // it.
    window.focus(focus_handle);
}

// Empties both copies of the choice and the highlight, then emits an event without texts. The
// popup stays open or closed as it was.
SelectState::Propagation SelectState::clear(kui::Window&, kui::Context<SelectState>& cx) {
    if (disabled)
        return Propagation::stop;
    selected_values.clear();
    cx.app().update(list, [&](SelectList& l, SelectList::Cx&) {
        l.set_selected_index(std::nullopt);
        l.delegate.selected.clear();
    });
    cx.emit(SelectEvent{});
    cx.notify();
    return Propagation::stop;
}

// Unlike on_cancel, this stops the press even when the select is closed.
SelectState::Propagation SelectState::on_outside_press(kui::Window& window,
                                                       kui::Context<SelectState>& cx) {
    if (disabled || !open)
        return Propagation::stop;
    (void)on_cancel(window, cx);
    return Propagation::stop;
}

void SelectState::sync_props(SelectProps props, kui::Window& window,
                             kui::Context<SelectState>& cx) {
    style = std::move(props.style);
    placeholder = std::move(props.placeholder);
    size = props.size;
    search_placeholder = std::move(props.search_placeholder);
    menu_width = props.menu_width;
    menu_max_height = props.menu_max_height;
    cleanable = props.cleanable;
    appearance = props.appearance;
    icon = props.icon ? std::optional<Icon>(*props.icon) : std::nullopt;
    // A missing renderer keeps the one set before, whereas the other properties are overwritten as
    // they come.
    if (props.empty)
        empty_renderer = std::move(props.empty);
    // Every frame while disabled: the popup stays closed and the focus stays out.
    sync_disabled(props.disabled, window, cx);
}

void SelectState::sync_disabled(bool now_disabled, kui::Window& window,
                                kui::Context<SelectState>& cx) {
    disabled = now_disabled;
    if (!disabled)
        return;
    if (open) {
        // disabled is already set by now, so close_menu would return at once; its work is done by
        // hand here, including close_popup, which pairs with the open_popup of set_open.
        restore_list_selection(cx);
        // Closed without a redraw: the element draws the field after this sync, already closed.
        open = false;
        GlobalState::global_mut(cx.app()).close_popup(focus_handle);
    }
    auto focused = window.focused();
    if ((focused && *focused == focus_handle) ||
        list_contains_focus(cx.app().read(list), window, cx.app()))
        window.blur();
}

}  // namespace orsolt::ui
