#pragma once
// The select's state: a closed field that opens a list of text choices. Its popup is recorded in
// the app's GlobalState while open; focus leaving the select (anywhere but into its own list)
// closes it and puts the list's highlight back on the committed choice.

#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

// The popup list's part that the select reads and drives: its focus handles, the row it shows
// as selected (the highlight) and the adapter over the items. The list component draws it.
struct PopupListState {
    kui::FocusHandle focus;
    std::optional<kui::FocusHandle> search_focus;  // when the list has a search field
    std::optional<IndexPath> selected_index;
    SearchableListAdapter adapter;

    // Selects the row and reports the position selected, or nothing for a row past the end.
    std::optional<IndexPath> select_row(std::size_t row);
    // Where focus goes when the popup opens: the search field when there is one.
    const kui::FocusHandle& focus_target() const { return search_focus ? *search_focus : focus; }
    bool contains_focus(const kui::Window& window) const;
};

struct SelectEvent {
    enum class Kind { change = 0, confirm = 1 };
    Kind kind = Kind::change;
    std::vector<kui::SharedString> values;
};

class SelectState {
  public:
    kui::FocusHandle focus_handle;  // the trigger's
    kui::Entity<PopupListState> list;
    std::vector<SelectedEntry> selected_values;
    bool open = false;
    bool disabled = false;
    bool searchable = false;
    std::optional<Icon> icon;

    // Builds the state inside its entity; `selected` is the row chosen at start, if any.
    static SelectState make(std::vector<kui::SharedString> items, std::optional<IndexPath> selected,
                            kui::Window& window, kui::Context<SelectState>& cx);

    // Focus left the trigger, the list or its search field.
    void on_focus_out(kui::Window& window, kui::Context<SelectState>& cx);
    // Selects one row; a row past the end leaves no selected value. Does nothing when disabled.
    void set_selected_index(std::size_t row, kui::Window& window, kui::Context<SelectState>& cx);

    // Handlers of the trigger: each says whether the event or action goes on to outer elements.
    enum class Propagation { stop, go_on };
    Propagation toggle_open(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_confirm(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_select_up_down(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation on_cancel(kui::Window& window, kui::Context<SelectState>& cx);
    Propagation clear(kui::Window& window, kui::Context<SelectState>& cx);
    // The element's disabled setting, taken at each render: disabling closes an open popup and
    // takes focus from the trigger and the list.
    void sync_disabled(bool now_disabled, kui::Window& window, kui::Context<SelectState>& cx);

    std::vector<kui::SharedString> selected_texts() const;

  private:
    explicit SelectState(kui::Entity<PopupListState> popup_list) : list(std::move(popup_list)) {}
    void set_open(bool now_open, kui::Context<SelectState>& cx);
    std::optional<IndexPath> committed_position() const;
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace orsolt::ui
