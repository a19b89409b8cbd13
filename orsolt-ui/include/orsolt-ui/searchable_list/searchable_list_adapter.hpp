#pragma once
// What a searchable list (behind the select and the combobox) shows: its items, the entries
// selected among them, and three callbacks of the owning state. The entries stay unique by value:
// one text is never selected twice, even under two positions.

#include "orsolt-ui/list/index_path.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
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

struct SearchableListAdapter {
    std::vector<kui::SharedString> items;
    // The items' texts by row, which selection changes compare against; an adapter over items
    // that are not texts has none.
    bool has_item_table = true;
    std::vector<SelectedEntry> selected;
    std::shared_ptr<const ListConfirmCallback> on_confirm;
    std::shared_ptr<const ListCancelCallback> on_cancel;
    std::shared_ptr<const ListEmptyRenderer> render_empty;

    // An adapter with no selected entries.
    static SearchableListAdapter make(std::vector<kui::SharedString> items,
                                      ListConfirmCallback on_confirm, ListCancelCallback on_cancel,
                                      ListEmptyRenderer render_empty);

    // Applies the batch in its order to `entries`, in place.
    void apply_selection_changes(std::vector<SelectedEntry>& entries,
                                 std::span<const SelectionChange> changes) const;

  private:
    const kui::SharedString* item_text(const IndexPath& position) const;
};

// A list's default empty state: the inbox icon, centred, in the muted text colour at 60 %.
kui::AnyElement default_list_empty_state(const kui::App& app);

}  // namespace orsolt::ui
