#pragma once
// What a searchable list (behind the select and the combobox) shows: its items, the entries
// selected among them, and three callbacks of the owning state. The entries stay unique by value:
// one value (or, for items without values, one text) is never selected twice, even under two
// positions. It is the row delegate of the popup's ListState: the list's rows are the items that
// match the last search, in item order.

#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/list/index_path.hpp"
#include "orsolt-ui/list/unsectioned_rows.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/task.hpp"

#include <cstdint>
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

template <class D>
class ListState;

// One choice: the list row it was made at, which after a search is not the item's place among
// all items, and the item it names, by which owners find their record of the choice.
struct SelectedEntry {
    IndexPath position;
    std::size_t item = 0;
    kui::SharedString value;  // shared with the adapter's items, not copied
    friend bool operator==(const SelectedEntry&, const SelectedEntry&) = default;
};

// A select mark chooses `item` as shown at list row `position`; a deselect mark drops the
// choices of `item`.
struct SelectionChange {
    enum class Kind { select, deselect };
    Kind kind = Kind::select;
    std::size_t item = 0;
    IndexPath position = {};
};

// A run of consecutive items shown under one header (or none).
struct ItemSection {
    std::optional<kui::SharedString> header;
    std::size_t count = 0;
    friend bool operator==(const ItemSection&, const ItemSection&) = default;
};

using ListConfirmCallback =
    std::function<void(const kui::SharedString& item, kui::Window&, kui::App&)>;
using ListCancelCallback = std::function<void(kui::Window&, kui::App&)>;
using ListEmptyRenderer = std::function<kui::AnyElement(kui::Window&, kui::App&)>;
// A search the list's owner runs itself: it narrows the items it hands the list.
using OwnerSearch = std::function<void(const std::string& query, kui::App&)>;
// The items a search kept, as item indices in item order; null: every item is shown.
using SearchMatches = std::shared_ptr<const std::vector<std::size_t>>;
// A search that runs off the interface thread over a large collection. It starts at once with
// the query; its task ends on the interface thread with the matches, or with nothing when the
// search was stopped (a newer one started), which leaves the rows as they are.
using BackgroundSearch =
    std::function<kui::Task<std::optional<SearchMatches>>(std::string query, kui::App&)>;
// The element an item shows for its title (a swatch beside a name, say), by item index.
using ItemTitleRenderer = std::function<kui::AnyElement(std::size_t item, kui::Window&, kui::App&)>;

struct SearchableListAdapter : UnsectionedRows {
    std::vector<kui::SharedString> items;
    // The items' texts by row, which selection changes compare against; an adapter over items
    // that are not texts has none.
    bool has_item_table = true;
    std::vector<SelectedEntry> selected;
    std::shared_ptr<const ListConfirmCallback> on_confirm;
    std::shared_ptr<const ListCancelCallback> on_cancel;
    // The mark on chosen rows; none: the kit's check mark.
    std::shared_ptr<const Icon> check_icon;
    // The list draws what this gives when it has no row to show.
    std::shared_ptr<const ListEmptyRenderer> render_empty_callback;
    // When set, a search goes to the owner (after the current update) and the list shows every
    // item it holds.
    std::shared_ptr<const OwnerSearch> owner_search;
    // When set, rows and the select's field show this element in place of the item's text.
    std::shared_ptr<const ItemTitleRenderer> title_element;
    // When set, the rows alone show this element (a name above a detail line, say), in place of
    // the item's text and of `title_element`; the select's field keeps its one-line title.
    std::shared_ptr<const ItemTitleRenderer> row_element;
    // When set, each row's element id by item (the owner names its rows); an item past them,
    // or a list without them, has the kit's id by row.
    std::shared_ptr<const std::vector<std::string>> row_ids;
    // Further texts by item that a search looks in beside the item's own text (a script's file
    // name under its title); an item past them is searched by its own text alone.
    std::shared_ptr<const std::vector<std::string>> further_search_texts;
    // The items' values by item, where items are told apart by value rather than by text (a
    // script by its file name, a cloud option by its id): a row is checked when a selected
    // entry's item holds its value, so two rows of one value are checked together and two rows
    // of one text but other values are not; a combobox's choices compare the same way. Without
    // it, a row is checked by its text.
    std::shared_ptr<const std::vector<std::string>> check_values;
    // Where the items carry their own chosen state (a list of toggles, say): a byte per item,
    // nonzero for a checked row. An item past them, or a list without them, is checked by the
    // selected entries.
    std::shared_ptr<const std::vector<std::uint8_t>> check_flags;
    // When set, every search runs in the background and the list shows its newest result; the
    // items then form one section.
    std::shared_ptr<const BackgroundSearch> background_search;
    // Grows with every search; a background result is shown only while its search is the newest.
    std::uint64_t search_generation = 0;
    // The list this adapter is the delegate of, which a background result updates; set by the
    // picker that makes the list.
    kui::WeakEntity<ListState<SearchableListAdapter>> list;

    // An adapter with no selected entries.
    static SearchableListAdapter make(std::vector<kui::SharedString> items,
                                      ListConfirmCallback on_confirm, ListCancelCallback on_cancel,
                                      ListEmptyRenderer render_empty);

    // Replaces the items, in one section, and forgets the last search's matches. Hands back the
    // items it held, for an owner that frees a long list away from the interface thread.
    std::vector<kui::SharedString> set_items(std::vector<kui::SharedString> next);
    // Splits the items into sections, in order; counts that do not add up to the items leave
    // one section of them all.
    void set_sections(std::vector<ItemSection> runs);

    // Applies the batch in its order to `entries`, in place. Items compare as the checks do: by
    // value where the items have values, else by text; a select adds nothing equal to an entry,
    // a deselect removes every entry equal to its item (or, where the items no longer show it,
    // every entry of that item).
    void apply_selection_changes(std::vector<SelectedEntry>& entries,
                                 std::span<const SelectionChange> changes) const;
    // Whether one of `entries` names an item equal to `item`, compared as the checks compare.
    bool holds_item(const std::vector<SelectedEntry>& entries, std::size_t item) const;

    // ---- as the list's row delegate ----
    // The item (its place among all items) that a list position shows, or nothing past the
    // shown rows.
    std::optional<std::size_t> item_row(const IndexPath& list_position) const;
    // The list position that shows item `item`, or nothing when the search hides it.
    std::optional<IndexPath> list_position(std::size_t item) const;
    // The sections shown: after a search in sections, only those it left items in.
    std::size_t sections_count(kui::App&) const;
    std::optional<kui::AnyElement> render_section_header(std::size_t section, kui::Window&,
                                                         kui::App&) const;
    const std::optional<IndexPath>& highlighted() const { return highlighted_; }

    void set_selected_index(std::optional<IndexPath> index) { highlighted_ = index; }
    // Keeps the items whose text, or further search text, holds `query`, ignoring ASCII case;
    // an empty query shows them all.
    // With an owner search the query goes to the owner instead; with a background search the
    // task ends once the search's result is shown (or dropped for a newer one).
    kui::Task<> perform_search(std::string query, kui::Window&, kui::App&);
    // Shows `found` when the search of `generation` is still the newest; hands back what is left
    // to release (the replaced result, or `found` itself when it came too late).
    SearchMatches show_background_matches(std::uint64_t generation, SearchMatches found);
    // Whether the row at a list position carries the check mark; nothing past the shown rows.
    std::optional<bool> row_checked(const IndexPath& list_position) const;
    void confirm(bool secondary, kui::Window& window, kui::App& app);
    void cancel(kui::Window& window, kui::App& app);
    std::size_t items_count(std::size_t section, kui::App&) const;
    kui::AnyElement render_item(IndexPath index, bool selected, kui::Window&, kui::App&) const;
    kui::AnyElement render_empty(kui::Window& window, kui::App& app) const {
        return (*render_empty_callback)(window, app);
    }

  private:
    const kui::SharedString* item_text(std::size_t item) const;
    // What a row shows for item `item`: the row element, else the title element, else its text.
    kui::AnyElement row_content(std::size_t item, kui::Window& window, kui::App& app) const;
    bool item_holds(std::size_t item, std::string_view lowered_query) const;
    // Whether a selected entry names an item equal to `item`: of its value where the items have
    // values, else of its text.
    bool entry_names(const SelectedEntry& entry, std::size_t item) const;
    // The item a selected entry names: its own while that still shows its text, else the first
    // item of its text.
    std::optional<std::size_t> entry_item(const SelectedEntry& entry) const;
    // The sections as shown: the set ones, or one of every item.
    std::vector<ItemSection> section_runs() const;
    std::size_t section_start(std::size_t section) const;
    // The rows of `section` that the last search kept; null: every row of it.
    const std::vector<std::size_t>* shown_items(std::size_t section) const;
    kui::Task<> search_in_background(std::string query, kui::App& app);
    // The items of one section (its place among the set sections) that match the last search.
    struct SectionMatches {
        std::size_t section = 0;
        std::vector<std::size_t> items;
    };
    void keep_section(std::vector<SectionMatches>& shown, std::size_t section,
                      const std::vector<std::size_t>& candidates,
                      std::string_view lowered_query) const;
    // The set section that a shown section stands for.
    std::size_t section_of(std::size_t shown_section) const;
    std::vector<ItemSection> sections_;
    // The sections that hold items matching the last search, in order; none: every item is
    // shown.
    std::optional<std::vector<SectionMatches>> matches_;
    std::string last_query_;            // folded; what `matches_` holds the matches of
    SearchMatches background_matches_;  // the newest background result shown
    std::optional<IndexPath> highlighted_;
};

}  // namespace orsolt::ui
