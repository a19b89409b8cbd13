#pragma once
// What a searchable list (behind the select and the combobox) shows: its items, the entries
// selected among them, and three callbacks of the owning state. The entries stay unique by value:
// one text is never selected twice, even under two positions. It is the row delegate of the
// popup's ListState: the list's rows are the items that match the last search, in item order.

#include "orsolt-ui/list/index_path.hpp"
#include "orsolt-ui/list/unsectioned_rows.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kui {
class Window;
class App;
}  // namespace kui

namespace orsolt::ui {

struct SelectedEntry {
    IndexPath position;
    kui::SharedString value;  // shared with the adapter's items, not copied
    friend bool operator==(const SelectedEntry&, const SelectedEntry&) = default;
};

struct SelectionChange {
    enum class Kind { select, deselect };
    Kind kind = Kind::select;
    IndexPath position;
};

using ListConfirmCallback =
    std::function<void(const kui::SharedString& item, kui::Window&, kui::App&)>;
using ListCancelCallback = std::function<void(kui::Window&, kui::App&)>;
using ListEmptyRenderer = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

struct SearchableListAdapter : UnsectionedRows {
    std::vector<kui::SharedString> items;
    // The items' texts by row, which selection changes compare against; an adapter over items
    // that are not texts has none.
    bool has_item_table = true;
    std::vector<SelectedEntry> selected;
    std::shared_ptr<const ListConfirmCallback> on_confirm;
    std::shared_ptr<const ListCancelCallback> on_cancel;
    // The list draws what this gives when it has no row to show.
    std::shared_ptr<const ListEmptyRenderer> render_empty_callback;

    // An adapter with no selected entries.
    static SearchableListAdapter make(std::vector<kui::SharedString> items,
                                      ListConfirmCallback on_confirm, ListCancelCallback on_cancel,
                                      ListEmptyRenderer render_empty);

    // Applies the batch in its order to `entries`, in place.
    void apply_selection_changes(std::vector<SelectedEntry>& entries,
                                 std::span<const SelectionChange> changes) const;

    // ---- as the list's row delegate ----
    // The item row that list row `row` shows, or nothing past the shown rows.
    std::optional<std::size_t> item_row(std::size_t list_row) const;
    // The list row that shows item row `item`, or nothing when the search hides it.
    std::optional<IndexPath> list_position(std::size_t item) const;
    const std::optional<IndexPath>& highlighted() const { return highlighted_; }

    void set_selected_index(std::optional<IndexPath> index) { highlighted_ = index; }
    // Keeps the items that hold `query`, ignoring ASCII case; an empty query shows them all.
    kui::Task<> perform_search(std::string query, kui::Window&, kui::App&);
    void confirm(bool secondary, kui::Window& window, kui::App& app);
    void cancel(kui::Window& window, kui::App& app);
    std::size_t items_count(std::size_t, kui::App&) const;
    kui::AnyElement render_item(IndexPath index, bool selected, kui::Window&, kui::App&) const;
    kui::AnyElement render_empty(kui::Window& window, kui::App& app) const {
        return (*render_empty_callback)(window, app);
    }

  private:
    const kui::SharedString* item_text(const IndexPath& position) const;
    std::optional<std::vector<std::size_t>> matches_;  // none: every item is shown
    std::optional<IndexPath> highlighted_;
};

}  // namespace orsolt::ui
