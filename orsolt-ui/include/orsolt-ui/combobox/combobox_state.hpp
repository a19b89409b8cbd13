#pragma once
// The combobox's state: a field that shows one chosen value, several as chips, or a
// placeholder, and while open a popup with the searchable list of the items, chosen rows
// checked. With `multiple`, confirming a row adds it, or removes it when it is chosen already,
// and the popup stays open; without it, confirming another row replaces the choice and closes.
// The owner learns of changes and closings through ComboboxEvent.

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

using ComboboxList = ListState<SearchableListAdapter>;

struct ComboboxEvent {
    enum class Kind { change, close };
    Kind kind = Kind::change;
    std::vector<kui::SharedString> values;  // the chosen values, in the order chosen
    friend bool operator==(const ComboboxEvent&, const ComboboxEvent&) = default;
};

// What a custom field content is drawn from.
struct ComboboxTriggerInput {
    SizeStep size;
    const std::vector<SelectedEntry>& selected;
    std::optional<kui::SharedString> placeholder;
    bool open = false;
    bool disabled = false;
};
using ComboboxTriggerRenderer =
    std::function<kui::AnyElement(const ComboboxTriggerInput&, kui::Window&, kui::App&)>;
using ComboboxFooterRenderer = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

// The settings the element hands the state at every render.
struct ComboboxOptions {
    kui::StyleRefinement style = {};
    std::optional<kui::Length> menu_width = std::nullopt;
    kui::Length menu_max_height = kui::Length(kui::rems(picker_menu_max_height_rems));
    SizeStep size = {};
    std::optional<kui::SharedString> placeholder = std::nullopt;  // none: "ComboBox.placeholder"
    std::optional<kui::SharedString> search_placeholder = std::nullopt;
    bool cleanable = false;
    bool disabled = false;
    bool appearance = true;
    std::shared_ptr<const Icon> icon = nullptr;  // none: the chevron
    EmptyRenderer empty = nullptr;               // none: the stored one stays
    std::shared_ptr<const ComboboxTriggerRenderer> render_trigger = nullptr;
    std::shared_ptr<const ComboboxFooterRenderer> render_footer = nullptr;
};

class ComboboxState {
  public:
    using Cx = kui::Context<ComboboxState>;
    kui::FocusHandle focus_handle;  // the field's
    kui::Entity<ComboboxList> list;
    std::vector<SelectedEntry> selected;
    bool open = false;
    bool multiple = false;    // set by the owner before the state is first shown
    bool searchable = false;  // likewise
    EmptyRenderer empty_renderer;
    // The mark on chosen rows, set by the owner before the state is first shown; none: the
    // kit's check mark.
    std::shared_ptr<const Icon> check_icon;
    ComboboxOptions options;
    kui::Bounds bounds{};                 // where the field was last laid out
    bool field_press_found_open = false;  // whether the last press on the field found it open

    // `initial` rows (item rows) within the items are chosen in the given order; the first
    // given row is highlighted even when it lies past the items.
    static ComboboxState make(std::vector<kui::SharedString> items, std::vector<IndexPath> initial,
                              kui::Window& window, Cx& cx);

    enum class Propagation { stop, go_on };
    Propagation toggle_menu(kui::Window& window, Cx& cx);
    Propagation open_for_keys(kui::Window& window, Cx& cx);
    Propagation open_on_confirm(kui::Window& window, Cx& cx);
    Propagation dismiss(kui::Window& window, Cx& cx);
    // A press outside the open popup dismisses it and goes on to what it lands on.
    Propagation dismiss_press(kui::Window& window, Cx& cx);
    Propagation clear(kui::Window& window, Cx& cx);
    // The list confirmed its highlighted row; run after the list's update.
    void confirm_row(kui::Window& window, Cx& cx);
    // The list was cancelled; run after the list's update.
    void cancel_from_list(kui::Window& window, Cx& cx);
    void on_focus_out(kui::Window& window, Cx& cx);
    // Drops the first choice of item `item`; false when it is not chosen.
    bool remove_selected(std::size_t item, Cx& cx);
    void sync_options(ComboboxOptions next, kui::Window& window, Cx& cx);
    // New choices for the same field: the rows `chosen` of `items` become the choices made, and
    // a search the person typed runs again over the new items, the open popup staying open.
    // Hands back the items the list held.
    std::vector<kui::SharedString> set_items(std::vector<kui::SharedString> items,
                                             const std::vector<IndexPath>& chosen,
                                             kui::Window& window, Cx& cx);

    // From now on the list's searches run off the interface thread through `search`, which
    // numbers the items as they are; an owner that replaces the items gives the new search first.
    void set_background_search(BackgroundSearch search, Cx& cx);

    std::vector<kui::SharedString> values() const;
    kui::SharedString placeholder_text() const;
    // The focus handle the popup's keys go to: the search field when the list has one.
    const kui::FocusHandle& menu_target(const kui::App& app) const;
    bool focus_within(const kui::Window& window, const kui::App& app) const;

  private:
    explicit ComboboxState(kui::Entity<ComboboxList> popup) : list(std::move(popup)) {}
    void open_menu(kui::Window& window, Cx& cx);
    void close_menu(Cx& cx);
    void give_adapter_selection(Cx& cx);
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace orsolt::ui
