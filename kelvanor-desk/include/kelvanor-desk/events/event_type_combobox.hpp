#pragma once
// The events widget's type filter: a combobox of several choices listing the page's types, then
// the saved filter's types the page does not know (so that such a choice is never dropped
// unseen). Its closed field shows "All types" or the chosen types as tags; its
// search runs in the background (event_type_choices.hpp).

#include "kelvanor-desk/events/event_type_choices.hpp"

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct EventTypeComboboxChoices {
    std::shared_ptr<EventTypeChoices> choices;
    // Rows of the saved filter's names, in the filter's order.
    std::vector<orsolt::ui::IndexPath> chosen;
};

// The `page_types` (in byte order, each once) as they are, then the saved names not among them in
// byte order and once each.
EventTypeComboboxChoices event_type_choices(
    std::shared_ptr<const std::vector<std::string>> page_types,
    const std::vector<std::string>& saved_filter);

// The box searches its choices in the background; its owner discards them when it is done
// with them (discard_type_choices).
kui::Entity<orsolt::ui::ComboboxState> make_event_type_combobox(
    const EventTypeComboboxChoices& choices, kui::Window& window, kui::App& app);

// The same box over new choices (the owner discards the old ones): the chosen rows are those of
// `next`, and a typed search is cleared so that every new entry shows.
void replace_event_type_choices(orsolt::ui::ComboboxState& box,
                                const EventTypeComboboxChoices& next, kui::Window& window,
                                orsolt::ui::ComboboxState::Cx& cx);

// The field as drawn in every frame: small, the full width, "All types" / "Search event types",
// a menu 340/14 rem wide and at most as high, and the chosen types as removable tags.
orsolt::ui::Combobox event_type_combobox(kui::Entity<orsolt::ui::ComboboxState> state);

}  // namespace kelvanor::desk
