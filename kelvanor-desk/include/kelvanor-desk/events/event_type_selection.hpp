#pragma once
// How the events settings show the chosen event types in the closed multi-select field: "All
// types" when none is chosen, else up to two removable tags and a count of the rest, then the
// field's chevron. Each tag's small close button removes that type from the selection.

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelvanor::desk {

// An event type's key: three words, compared word by word.
struct EventTypeKey {
    std::array<std::uint64_t, 3> words{};
    friend bool operator==(const EventTypeKey&, const EventTypeKey&) = default;
};

struct ChosenEventType {
    EventTypeKey key;
    kui::SharedString label;
};

// Removes the first chosen entry with this key from the combobox's selection; the combobox then
// tells its list, emits its selection-changed event and redraws. Says whether one was removed.
using RemoveEventType = std::function<bool(const EventTypeKey&, kui::Window&, kui::App&)>;

kui::Div render_event_type_selection(const std::vector<ChosenEventType>& selection,
                                     RemoveEventType remove, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
