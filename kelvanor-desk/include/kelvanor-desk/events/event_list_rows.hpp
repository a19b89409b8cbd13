#pragma once
// One row of an events widget's virtual list, by its display index: an event row under its
// group, drawn by the widget (given the lap's start as its time reference when the widget shows
// lap-relative times and the group is a lap), or a group header: a clickable row with a chevron
// (down while open, right while collapsed), the lap's colour dot, the label and "1 event" /
// "{count} events". Headers of lap-level groups sit further in and on a lighter background.
// Clicking a header toggles its key in the widget's collapsed set.

#include <functional>
#include <optional>
#include <set>

#include "kelvanor-desk/events/event_list_grouping.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// The widget's row of the event at this position.
using EventRowBuilder =
    std::function<kui::AnyElement(std::size_t event, std::optional<double> lap_start)>;
using GroupToggle = std::function<void(const EventGroupKey&, kui::Window&, kui::App&)>;

kui::AnyElement render_event_list_row(const EventGrouping& grouping, std::size_t index,
                                      bool lap_relative, const EventRowBuilder& event_row,
                                      const GroupToggle& toggle);

// Removes the key when present, else adds it.
void toggle_event_group(std::set<EventGroupKey>& collapsed, const EventGroupKey& key);

}  // namespace kelvanor::desk
