/*
 * Keeps the state behind a combobox: the chosen entries, whether the menu is open, and the list
 * entity that the menu shows. The choice exists twice, in `selected` here and in the list
 * delegate's copy, so code that changes one has to pass it to the other. Confirm and cancel from
 * the list arrive deferred and end in confirm_row and cancel_from_list. open_menu and close_menu
 * keep the open flag in step with the popup record in GlobalState. User actions do nothing while
 * the options say disabled, and sync_options closes an open menu when that happens.
 */
#include "orsolt-ui/combobox/combobox_state.hpp"

#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "ui-framework/app.hpp"

namespace orsolt::ui {

namespace {

// Runs `step` on the combobox after the list's current update, in the same window; a
// combobox or window gone by then does nothing.
template <class Step>
auto deferred_step(kui::WeakEntity<ComboboxState> owner, Step step) {
    // confirm_row updates the list again through give_adapter_selection, so it has to wait until
    // the list's running update is over. Only the window's handle is carried along, and the window
    // is looked up again when the step runs.
    return [owner, step](kui::Window& window, kui::App& app) {
        kui::WindowHandle handle = window.handle();
        app.defer([owner, step, handle](kui::App& app) {
            (void)app.update(owner, [&](ComboboxState& state, ComboboxState::Cx& cx) {
                if (kui::Window* w = app.find_window(handle))
                    (state.*step)(*w, cx);
            });
        });
    };
}

// The callbacks hold the owner weakly, so the list does not keep alive the combobox that owns it.
// The confirmed text is ignored: confirm_row reads the list's selected index instead.
SearchableListAdapter adapter_for(std::vector<kui::SharedString> items,
                                  kui::WeakEntity<ComboboxState> owner) {
    auto confirm = deferred_step(owner, &ComboboxState::confirm_row);
    auto cancel = deferred_step(owner, &ComboboxState::cancel_from_list);
    return SearchableListAdapter::make(
        std::move(items),
        [confirm](const kui::SharedString&, kui::Window& w, kui::App& a) { confirm(w, a); }, cancel,
        searchable_list_empty_content(std::move(owner)));
}

}  // namespace

// Initial rows past the end of the items are dropped: with 4 items, rows 1 and 9 leave only row 1
// chosen. No search has run yet, so a row number is also the item number and fills both fields of
// the entry.
ComboboxState ComboboxState::make(std::vector<kui::SharedString> items,
                                  std::vector<IndexPath> initial, kui::Window& window, Cx& cx) {
    SearchableListAdapter adapter = adapter_for(std::move(items), cx.weak_entity());
    std::vector<SelectedEntry> chosen;
    for (const IndexPath& p : initial)
        if (p.row < adapter.items.size())
            chosen.push_back({p, p.row, adapter.items[p.row]});
    // A copy, because the same entries become the state's own selection further down.
    adapter.selected = chosen;
    kui::Entity<ComboboxList> list = ComboboxList::make(std::move(adapter), window, cx.app());
    if (!initial.empty())
        cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx&) {
            l.set_selected_index(initial.front());
        });
    ComboboxState state(std::move(list));
    state.selected = std::move(chosen);
    auto weak = cx.weak_entity();
    auto focus_out = [weak](const kui::FocusOutEvent&, kui::Window& w, kui::App& app) {
        (void)app.update(weak, [&](ComboboxState& s, Cx& c) { s.on_focus_out(w, c); });
    };
    // Focus can rest on the list, its query input or the field itself, so all three are watched.
    // Moving between them also fires these callbacks; on_focus_out sorts out which moves really
    // leave the combobox.
    const ComboboxList& l = cx.app().read(state.list);
    state.subscriptions_.push_back(window.on_focus_out(l.focus_handle, focus_out));
    state.subscriptions_.push_back(
        window.on_focus_out(cx.app().read(l.query_input).focus_handle, focus_out));
    state.subscriptions_.push_back(window.on_focus_out(state.focus_handle, focus_out));
    // A combobox released with its menu open does not pass through close_menu, so its popup record
    // is removed here.
    cx.on_release([](ComboboxState& gone, kui::App& app) {
        if (gone.open)
            GlobalState::forget_dropped_owner(app, gone.focus_handle);
    });
    return state;
}

// Replaces items and choice together, without emitting an event, and returns what the delegate's
// set_items hands back. The entries copy their texts first, because `items` is moved into the
// delegate afterwards.
std::vector<kui::SharedString> ComboboxState::set_items(std::vector<kui::SharedString> items,
                                                        const std::vector<IndexPath>& chosen,
                                                        kui::Window& window, Cx& cx) {
    std::vector<SelectedEntry> entries;
    for (const IndexPath& p : chosen)
        if (p.row < items.size())
            entries.push_back({p, p.row, items[p.row]});
    std::vector<kui::SharedString> held;
    cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx& lcx) {
        held = l.delegate.set_items(std::move(items));
        l.delegate.selected = entries;
        l.refresh_query(window, lcx);
        lcx.notify();
    });
    selected = std::move(entries);
    cx.notify();
    return held;
}

// The shared pointer lets a holder keep using the old search after a new one is set. The delegate
// gets only a weak handle to the list it lives in, as a strong one would be a cycle.
void ComboboxState::set_background_search(BackgroundSearch search, Cx& cx) {
    auto shared = std::make_shared<const BackgroundSearch>(std::move(search));
    cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx& lcx) {
        l.delegate.background_search = std::move(shared);
        l.delegate.list = lcx.weak_entity();
    });
}

// The texts are those stored when the choice was made, in the order of `selected`; the current
// items are not consulted.
std::vector<kui::SharedString> ComboboxState::values() const {
    std::vector<kui::SharedString> out;
    for (const SelectedEntry& e : selected)
        out.push_back(e.value);
    return out;
}

kui::SharedString ComboboxState::placeholder_text() const {
    if (options.placeholder)
        return *options.placeholder;
    return kui::SharedString(std::string(localized("ComboBox.placeholder")));
}

// Depends on the list's own `searchable` flag, so open_menu brings that flag up to date before
// asking for the target.
const kui::FocusHandle& ComboboxState::menu_target(const kui::App& app) const {
    const ComboboxList& l = app.read(list);
    return l.searchable ? app.read(l.query_input).focus_handle : l.focus_handle;
}

bool ComboboxState::focus_within(const kui::Window& window, const kui::App& app) const {
    auto focused = window.focused();
    if (!focused)
        return false;
    const ComboboxList& l = app.read(list);
    return *focused == focus_handle || *focused == l.focus_handle ||
           *focused == app.read(l.query_input).focus_handle;
}

// Focus moves last. Leaving the field fires on_focus_out, but the new target counts as inside, so
// the menu stays open.
void ComboboxState::open_menu(kui::Window& window, Cx& cx) {
    open = true;
    cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx& lcx) {
        if (l.searchable != searchable)
            l.set_searchable(searchable, lcx);
    });
    GlobalState::global_mut(cx.app()).open_popup(focus_handle);
    cx.notify();
    window.focus(menu_target(cx.app()));
}

// Neither emits an event nor moves focus. dismiss, cancel_from_list and a single choice do both
// themselves; toggle_menu and on_focus_out want neither.
void ComboboxState::close_menu(Cx& cx) {
    open = false;
    GlobalState::global_mut(cx.app()).close_popup(focus_handle);
    cx.notify();
}

void ComboboxState::give_adapter_selection(Cx& cx) {
    cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx& lcx) {
        l.delegate.selected = selected;
        lcx.notify();
    });
}

ComboboxState::Propagation ComboboxState::toggle_menu(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return Propagation::stop;
    if (open)
        close_menu(cx);
    else
        open_menu(window, cx);
    return Propagation::stop;
}

// On an open menu this only brings focus back to it. The key is passed on unless the combobox is
// disabled.
ComboboxState::Propagation ComboboxState::open_for_keys(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return Propagation::stop;
    if (!open)
        open_menu(window, cx);
    else
        window.focus(menu_target(cx.app()));
    return Propagation::go_on;
}

ComboboxState::Propagation ComboboxState::open_on_confirm(kui::Window& window, Cx& cx) {
    return open_for_keys(window, cx);
}

ComboboxState::Propagation ComboboxState::dismiss(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return Propagation::stop;
    // A closed combobox leaves escape to what holds it, such as a dialog.
    if (!open)
        return Propagation::go_on;
    // The menu is already marked closed when focus returns to the field, so the focus change finds
    // nothing left to close.
    cx.emit(ComboboxEvent{ComboboxEvent::Kind::close, values()});
    close_menu(cx);
    window.focus(focus_handle);
    return Propagation::stop;
}

// The answer of dismiss is dropped on purpose: the press that closes the menu still reaches
// whatever was pressed.
ComboboxState::Propagation ComboboxState::dismiss_press(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return Propagation::stop;
    if (open)
        (void)dismiss(window, cx);
    return Propagation::go_on;
}

// Leaves the menu as it is, open or closed, and emits a change even when nothing was chosen.
ComboboxState::Propagation ComboboxState::clear(kui::Window&, Cx& cx) {
    if (options.disabled)
        return Propagation::stop;
    selected.clear();
    give_adapter_selection(cx);
    cx.emit(ComboboxEvent{ComboboxEvent::Kind::change, {}});
    cx.notify();
    return Propagation::stop;
}

// Turns the highlighted row into a list of changes, lets the delegate apply them to a copy, and
// compares the copy with the old choice. In single mode, with item 3 held and item 5 confirmed,
// the changes are deselect 3, then select 5. In multiple mode a confirmed item is toggled.
void ComboboxState::confirm_row(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return;
    const ComboboxList& l = cx.app().read(list);
    if (!l.selected_index)
        return;
    std::optional<std::size_t> item = l.delegate.item_row(*l.selected_index);
    if (!item || *item >= l.delegate.items.size())
        return;
    // The choice records the row it was made at: after a search that is not the item's place.
    const IndexPath shown = *l.selected_index;
    std::vector<SelectionChange> changes;
    if (!multiple) {
        for (const SelectedEntry& e : selected)
            changes.push_back({SelectionChange::Kind::deselect, e.item});
        changes.push_back({SelectionChange::Kind::select, *item, shown});
    } else {
        const bool chosen = l.delegate.holds_item(selected, *item);
        changes.push_back({chosen ? SelectionChange::Kind::deselect : SelectionChange::Kind::select,
                           *item, shown});
    }
    std::vector<SelectedEntry> next = selected;
    l.delegate.apply_selection_changes(next, changes);
    // The rows and the items are both compared: the chosen item taken again at another row is a
    // change, and so is another item taken at the row the last choice was made at.
    bool changed = next != selected;
    // Stored before the events go out, because values() reads `selected`.
    selected = std::move(next);
    if (changed) {
        cx.emit(ComboboxEvent{ComboboxEvent::Kind::change, values()});
        cx.notify();
        if (!multiple) {
            cx.emit(ComboboxEvent{ComboboxEvent::Kind::close, values()});
            close_menu(cx);
            window.focus(focus_handle);
        }
    }
    give_adapter_selection(cx);
}

// Same steps as dismiss, but it comes through deferred_step, so there is no propagation to answer.
void ComboboxState::cancel_from_list(kui::Window& window, Cx& cx) {
    if (options.disabled)
        return;
    cx.emit(ComboboxEvent{ComboboxEvent::Kind::close, values()});
    close_menu(cx);
    window.focus(focus_handle);
}

// Closes without an event and leaves focus where it went.
void ComboboxState::on_focus_out(kui::Window& window, Cx& cx) {
    if (focus_within(window, cx.app()))
        return;
    if (open)
        close_menu(cx);
}

// `item` is the item number, not the row it was chosen at. No change event is emitted; the result
// tells the caller whether anything was removed.
bool ComboboxState::remove_selected(std::size_t item, Cx& cx) {
    auto found = std::find_if(selected.begin(), selected.end(),
                              [&](const SelectedEntry& e) { return e.item == item; });
    if (found == selected.end())
        return false;
    selected.erase(found);
    give_adapter_selection(cx);
    cx.notify();
    return true;
}

// An empty renderer set earlier stays when the new options bring none. It is copied out first,
// because `next` is moved away right after.
void ComboboxState::sync_options(ComboboxOptions next, kui::Window& window, Cx& cx) {
    if (next.empty)
        empty_renderer = next.empty;
    options = std::move(next);
    if (!options.disabled)
        return;
    if (open) {
        // Closed without a redraw: the element draws the field after this sync, already closed.
        open = false;
        GlobalState::global_mut(cx.app()).close_popup(focus_handle);
        // The list's highlight goes back to the first chosen item, or to none, so a row that was
        // only browsed is not kept.
        cx.app().update(list, [&](ComboboxList& l, ComboboxList::Cx&) {
            l.set_selected_index(
                selected.empty() ? std::nullopt : l.delegate.list_position(selected.front().item));
        });
    }
    // `open` is false by now, so the focus change caused by blur does not run close_menu and its
    // redraw request.
    if (focus_within(window, cx.app()))
        window.blur();
}

}  // namespace orsolt::ui
