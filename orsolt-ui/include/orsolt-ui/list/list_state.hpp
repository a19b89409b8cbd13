#pragma once
// The kit's list: a searchable, keyboard-navigable, virtualised list of selectable rows. A
// ListState<D> entity holds the row delegate D, the selection, the search box, the row table and
// the scroll handle; owners create it, place a List<D> (list.hpp) in their popup every frame and
// subscribe to its ListEvent.
//
// The delegate D is fixed at compile time and answers:
//   void set_selected_index(std::optional<IndexPath>);
//   kui::Task<> perform_search(std::string query, kui::Window&, kui::App&);
//   void confirm(bool secondary, kui::Window&, kui::App&);
//   void cancel(kui::Window&, kui::App&);
//   std::size_t sections_count(kui::App&);            // none once a search empties them all
//   std::size_t items_count(std::size_t section, kui::App&);
//   kui::AnyElement render_item(IndexPath, bool selected, kui::Window&, kui::App&);
//   std::optional<kui::AnyElement> render_section_header(std::size_t, kui::Window&, kui::App&);
//   std::optional<kui::AnyElement> render_section_footer(std::size_t, kui::Window&, kui::App&);
//   kui::AnyElement render_empty(kui::Window&, kui::App&);

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/utf_text.hpp"
#include "orsolt-ui/list/list_options.hpp"
#include "orsolt-ui/list/rows_cache.hpp"
#include "orsolt-ui/list/virtual_list.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/window.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kui {
class Div;
}

namespace orsolt::ui {

// The loading flag of the search box stays on this long after a search has finished.
inline constexpr std::chrono::milliseconds list_search_settle{100};

struct DeferredScroll {
    IndexPath index;
    std::uint8_t strategy = scroll_strategy_nearest;
};

template <class D>
class ListState {
  public:
    using Cx = kui::Context<ListState<D>>;

    D delegate;
    std::optional<IndexPath> selected_index;
    std::optional<IndexPath> right_clicked_index;
    RowsCache rows_cache;
    std::optional<std::string> last_query;
    ListOptions options;
    kui::FocusHandle focus_handle;
    kui::Task<> search_task;  // empty: finished
    std::optional<DeferredScroll> deferred_scroll_to_index;
    kui::Entity<InputState> query_input;
    VirtualListScrollHandle scroll_handle = virtual_list_scroll_handle_new();
    IndexPath item_to_measure_index;
    kui::Subscription query_subscription;
    bool searchable = false;
    // Fixed when the state is made: a list that is not selectable keeps its selected row through
    // every selection call (set by the owner, the keys, a new search or a cancel).
    bool selectable = true;
    // A cancel clears the selection (of a selectable list) unless this is off.
    bool reset_on_cancel = true;

    static kui::Entity<ListState> make(D delegate, kui::Window& window, kui::App& app,
                                       bool selectable = true) {
        auto input = app.new_entity<InputState>([&](kui::Context<InputState>& cx) {
            return InputState::make(window, cx)
                .placeholder(std::string(localized("List.search_placeholder")));
        });
        return app.new_entity<ListState>([&](Cx& cx) {
            ListState state(std::move(delegate), input);
            state.selectable = selectable;
            state.query_subscription = cx.template subscribe_in<InputEvent>(
                input, window,
                [](ListState& self, const kui::Entity<InputState>&, const InputEvent& event,
                   kui::Window& w, Cx& c) {
                    if (event.kind == InputEvent::Kind::change)
                        self.on_query_changed(w, c);
                });
            return state;
        });
    }

    // ---- selection set by the owner ----
    void set_selected_index(std::optional<IndexPath> index) {
        if (!selectable)
            return;
        selected_index = index;
        delegate.set_selected_index(index);
    }
    // A cleared selection neither scrolls nor redraws.
    void set_selected_index_and_scroll(std::optional<IndexPath> index, Cx& cx) {
        if (!selectable)
            return;
        set_selected_index(index);
        if (index) {
            deferred_scroll_to_index = DeferredScroll{*index};
            cx.notify();
        }
    }
    void set_searchable(bool value, Cx& cx) {
        searchable = value;
        cx.notify();
    }

    // ---- keyboard ----
    void select_down(kui::Window&, Cx& cx) { select_to(rows_cache.next_index(selected_index), cx); }
    void select_up(kui::Window&, Cx& cx) { select_to(rows_cache.prev_index(selected_index), cx); }

    void confirm(bool secondary, kui::Window& window, Cx& cx) {
        if (rows_cache.empty() || !selected_index)
            return;
        IndexPath index = *selected_index;
        delegate.set_selected_index(index);
        delegate.confirm(secondary, window, cx);
        cx.emit(ListEvent{ListConfirmed{index}});
        cx.notify();
    }

    void cancel(kui::Window& window, Cx& cx) {
        if (reset_on_cancel)
            set_selected_index(std::nullopt);
        delegate.cancel(window, cx);
        cx.emit(ListEvent{ListCancelled{}});
        cx.notify();
    }

    // ---- pointer ----
    void click_row(IndexPath index, bool secondary, kui::Window& window, Cx& cx) {
        selected_index = index;
        right_clicked_index.reset();
        if (rows_cache.empty())
            return;
        delegate.set_selected_index(index);
        delegate.confirm(secondary, window, cx);
        cx.emit(ListEvent{ListConfirmed{index}});
        cx.notify();
    }
    void right_press_row(IndexPath index, Cx& cx) {
        right_clicked_index = index;
        cx.notify();
    }

    // ---- focus ----
    // Whether the window's focus is on the list or on its search field.
    bool is_focused(const kui::Window& window, const kui::App& app) const {
        auto focused = window.focused();
        return focused &&
               (*focused == focus_handle || *focused == app.read(query_input).focus_handle);
    }

    // ---- search ----
    // Searches again with the text already in the search field, as if it had just been typed:
    // for an owner that replaced the items under an unchanged query.
    void refresh_query(kui::Window& window, Cx& cx) {
        last_query.reset();
        on_query_changed(window, cx);
    }
    // Empties the search field and shows every row again, as an empty query does: for an owner
    // whose new items make the typed search meaningless.
    void clear_search(kui::Window& window, Cx& cx) {
        cx.app().update(query_input, [&](InputState& q, kui::Context<InputState>& qcx) {
            q.set_value(std::string(), window, qcx);
        });
        on_query_changed(window, cx);
    }
    // Every distinct trimmed query starts a search at once; the loading flag stays on until
    // `list_search_settle` after the newest search finished. A newer query drops (and so
    // cancels) the older search task.
    void on_query_changed(kui::Window& window, Cx& cx) {
        std::string query(trim_white_space(cx.app().read(query_input).text()));
        if (last_query && *last_query == query)
            return;
        last_query = query;
        cx.app().update(query_input, [](InputState& q, kui::Context<InputState>& qcx) {
            q.set_loading(true, qcx);
        });
        kui::Task<> searching = delegate.perform_search(query, window, cx);
        if (selectable && rows_cache.empty()) {
            set_selected_index(std::nullopt);
        } else if (selectable) {
            set_selected_index(IndexPath{});
            deferred_scroll_to_index = DeferredScroll{IndexPath{}};
            cx.notify();
        }
        search_task = spawn_search(std::move(searching), cx.weak_entity(), window);
    }

    // The rendering of the state (list_render.hpp).
    kui::AnyElement render(kui::Window& window, Cx& cx);
    kui::AnyElement render_list_item(IndexPath index, kui::Window& window, Cx& cx);
    // The rows of entries [first, last), one per entry in order: headers and footers, and
    // entries past the rows, as empty boxes.
    ElementRows build_rows(std::size_t first, std::size_t last, const RowsCache& rows,
                           kui::Window& window, Cx& cx);

  private:
    void attach_row_pointer_handlers(kui::Div& row, IndexPath index, Cx& cx);

    ListState(D d, kui::Entity<InputState> input)
        : delegate(std::move(d)), query_input(std::move(input)) {}

    void select_to(IndexPath index, Cx& cx) {
        if (rows_cache.empty() || !selectable)
            return;
        set_selected_index(index);
        deferred_scroll_to_index = DeferredScroll{index};
        cx.notify();
        cx.emit(ListEvent{ListSelected{index}});
    }

    static kui::Task<> spawn_search(kui::Task<> searching, kui::WeakEntity<ListState> weak,
                                    kui::Window& window) {
        return window.spawn([searching = std::move(searching),
                             weak](kui::AsyncWindow w) mutable -> kui::Task<> {
            // Awaited as a local: GCC 12 copies a captured task it awaits.
            kui::Task<> delegate_search = std::move(searching);
            co_await delegate_search;
            // The state may be gone by now; then there is nothing to scroll or settle.
            (void)w.app->update(weak, [](ListState& self, Cx&) {
                virtual_list_scroll_to_item(self.scroll_handle, 0, scroll_strategy_nearest);
            });
            co_await w.app->foreground().timer(list_search_settle);
            (void)w.app->update(weak, [](ListState& self, Cx& cx) {
                cx.app().update(self.query_input, [](InputState& q, kui::Context<InputState>& qcx) {
                    q.set_loading(false, qcx);
                });
            });
        });
    }
};

}  // namespace orsolt::ui

#include "orsolt-ui/list/list_render.hpp"
