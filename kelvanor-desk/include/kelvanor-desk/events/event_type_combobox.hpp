#pragma once
// The events widget's type filter: a combobox of several choices over the event types the page
// knows, followed by the saved filter's names the page does not know (so that a saved choice is
// never dropped unseen). Its closed field shows "All types" or the chosen types as tags.

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"

#include <string>
#include <vector>

namespace kelvanor::desk {

struct EventTypeComboboxChoices {
    std::vector<std::string> names;
    // Rows of the saved filter's names, in the filter's order.
    std::vector<orsolt::ui::IndexPath> chosen;
};

// `page_types` in name order; the saved names missing from them follow, sorted and without
// duplicates.
EventTypeComboboxChoices event_type_choices(const std::vector<std::string>& page_types,
                                            const std::vector<std::string>& saved_filter);

kui::Entity<orsolt::ui::ComboboxState> make_event_type_combobox(
    const EventTypeComboboxChoices& choices, kui::Window& window, kui::App& app);

// The field as drawn in every frame: small, the full width, "All types" / "Search event types",
// a 340/14 rem menu, and the chosen types as removable tags.
orsolt::ui::Combobox event_type_combobox(kui::Entity<orsolt::ui::ComboboxState> state);

}  // namespace kelvanor::desk
