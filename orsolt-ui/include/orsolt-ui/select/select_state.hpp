#pragma once
// The select's state: a closed field that opens a list of text choices. Its popup is recorded in
// the app's GlobalState while open; focus leaving the select (anywhere but into its own list)
// closes it and puts the list's highlight back on the committed choice.

#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/list/list_state.hpp"
#include "orsolt-ui/picker/picker_field.hpp"
#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"
#include "orsolt-ui/styled/select_empty_content.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

// The popup: the kit's list, whose rows the adapter over the select's items draws.
using SelectList = ListState<SearchableListAdapter>;

// Where focus goes when the popup opens: the search field when the list has one.
const kui::FocusHandle& list_focus_target(const SelectList& list, const kui::App& app);
// Whether focus is on the list or on its search field.
bool list_contains_focus(const SelectList& list, const kui::Window& window, const kui::App& app);

// A choice confirmed in the popup, or the clear button pressed: the chosen item's text, or no
// value when the choice was cleared. It is the one way a choice reaches the select's owner.
struct SelectEvent {
    std::vector<kui::SharedString> values;
};

// The settings of the select's element that its state takes over at every render.
struct SelectProps {
    kui::StyleRefinement style;
    std::optional<kui::SharedString> placeholder;  // none: the kit's "Select.placeholder"
    bool disabled = false;
    SizeStep size;
    std::optional<kui::SharedString> search_placeholder;
    std::optional<kui::Length> menu_width;  // none: the field's width plus 2/14 of the root
    kui::Length menu_max_height = kui::Length(kui::rems(picker_menu_max_height_rems));
    bool cleanable = false;
    bool appearance = true;
    std::shared_ptr<const Icon> icon;  // none: the chevron
    EmptyRenderer empty;               // none: the stored one stays
};

class SelectState {
  public:
    kui::FocusHandle focus_handle;  // the trigger's
    kui::Entity<SelectList> list;
    std::vector<SelectedEntry> selected_values;
    bool open = false;
    bool disabled = false;
    bool searchable = false;
    std::optional<Icon> icon;
    // What the popup shows when it has no row; none: the kit's placeholder.
    EmptyRenderer empty_renderer;
    // Taken from the element (sync_props).
    kui::StyleRefinement style;
    std::optional<kui::SharedString> placeholder;
    SizeStep size;
    std::optional<kui::SharedString> search_placeholder;
    std::optional<kui::Length> menu_width;
    kui::Length menu_max_height = kui::Length(kui::rems(picker_menu_max_height_rems));
    bool cleanable = false;
    bool appearance = true;
    // Where the field was last laid out; the popup takes its width from it.
    kui::Bounds bounds{};

    // Builds the state inside its entity; `selected` is the row chosen at start, if any.
    static SelectState make(std::vector<kui::SharedString> items, std::optional<IndexPath> selected,
                            kui::Window& window, kui::Context<SelectState>& cx);

    // Replaces the choices (in one section); the choice made stays while its text is offered.
    // In an open popup the new rows answer the person's search and the first one is
    // highlighted; a closed field highlights the choice made.
    void set_items(std::vector<kui::SharedString> items, kui::Context<SelectState>& cx);
    // Shows the owner's current value as the choice made, without telling the owner: the item
    // at `row`, or none. An open popup keeps its highlight.
    void show_value(std::optional<std::size_t> row, kui::Context<SelectState>& cx);
    // Makes the select searchable with a search its owner runs: each query is handed to
    // `search` after the current update, and the owner narrows the items it sets.
    void set_owner_search(OwnerSearch search, kui::Context<SelectState>& cx);
    // Shows the items in sections under their headers; the choice made stays its item. The
    // highlight follows the rule of `set_items`.
    void set_sections(std::vector<ItemSection> sections, kui::Context<SelectState>& cx);
    // Focus left the trigger, the list or its search field.
    void on_focus_out(kui::Window& window, kui::Context<SelectState>& cx);
    // Selects one row; a row past the end leaves no selected value. Does nothing when disabled.
    // No event is emitted: the owner hears only of choices confirmed in the popup or cleared.
    void set_selected_index(std::size_t row, kui::Context<SelectState>& cx);

    // Handlers of the trigger: each says whether the event or action goes on to outer elements.
    enum class Propagation { stop, go_on };
    Propagation toggle_open(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_confirm(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_select_up_down(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_cancel(kui::Window& window, kui::Context<SelectState>& cx);
    // The popup list's cancel: unless disabled, the select closes (also when it is closed
    // already) and takes the focus back from the list. A disabled select stays as it is.
    void close_menu(kui::Window& window, kui::Context<SelectState>& cx);
    // A row confirmed in the open popup: chosen, told to the owner, and the popup closed.
    void confirm_row(std::size_t row, kui::Window& window, kui::Context<SelectState>& cx);
    Propagation clear(kui::Window& window, kui::Context<SelectState>& cx);
    // A press outside the open popup: closes it and uses the press up, so that its release
    // clicks nothing.
    Propagation on_outside_press(kui::Window& window, kui::Context<SelectState>& cx);
    // The element's settings, taken at each render. Disabling closes an open popup and takes
    // focus from the trigger and the list.
    void sync_props(SelectProps props, kui::Window& window, kui::Context<SelectState>& cx);

    std::vector<kui::SharedString> selected_texts() const;
    // The title the field shows: the list's highlighted row while it lies within the rows the
    // list shows (the field follows the arrow keys), else none and the field shows the
    // placeholder.
    std::optional<kui::SharedString> highlighted_title(const kui::App& app) const;
    // The index among the items of that row.
    std::optional<std::size_t> highlighted_item(const kui::App& app) const;
    // The placeholder the field shows: the owner's, else the kit's translated text.
    kui::SharedString placeholder_text() const;
    // The list shows the committed choice as its selection again.
    void restore_list_selection(kui::Context<SelectState>& cx);

  private:
    explicit SelectState(kui::Entity<SelectList> popup_list) : list(std::move(popup_list)) {}
    void set_open(bool now_open, kui::Context<SelectState>& cx);
    void sync_disabled(bool now_disabled, kui::Window& window, kui::Context<SelectState>& cx);
    // The committed choice becomes the item at `row` (none past the items), check mark included.
    void keep_committed(std::optional<std::size_t> row, kui::Context<SelectState>& cx);
    void highlight_replaced_rows(kui::Context<SelectState>& cx);
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace orsolt::ui
