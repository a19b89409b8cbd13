#pragma once
// One change of one field of one item of a list in a widget's settings (the rows of its axes,
// the metrics of a table), as a settings view makes it: a copy of the widget's settings gets
// the change and goes to the widget's commit, which validates and stores it. An index past the
// list's end, or a list the locator does not find, changes nothing, and the unchanged copy is
// committed all the same.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::desk {

template <typename Item>
struct WidgetListItemEdit {
    using Settings = application::records::workspace_document::PersistedTelemetryWidget;
    // The list to edit in the settings copy, or null.
    std::function<std::vector<Item>*(Settings&, std::string_view selector)> locate{};
    std::string selector{};
    std::size_t index = 0;
    // Writes the value into the item; the flags are passed on unchanged.
    std::function<void(Item&, std::string_view value, std::uint8_t, std::uint8_t)> apply{};
    std::string value{};
    std::uint8_t first_flag = 0;
    std::uint8_t second_flag = 0;
};

// Returns the commit's result.
template <typename Item, typename Commit>
auto edit_widget_list_item(const typename WidgetListItemEdit<Item>::Settings& current,
                           const WidgetListItemEdit<Item>& edit, Commit&& commit) {
    typename WidgetListItemEdit<Item>::Settings copy = current;
    std::vector<Item>* items = edit.locate ? edit.locate(copy, edit.selector) : nullptr;
    if (items != nullptr && edit.index < items->size() && edit.apply)
        edit.apply((*items)[edit.index], edit.value, edit.first_flag, edit.second_flag);
    return std::forward<Commit>(commit)(std::move(copy));
}

}  // namespace kelvanor::desk
