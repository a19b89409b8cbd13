#pragma once
// Finding one plot's or widget's entry in a published page configuration: the entries are JSON
// objects with at least "id" (the item's UUID as lower-case hyphenated text) and "feature" (the
// settings feature of its kind, "plot_axis", "plot_trace", "widget_value" and so on).

#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

// The index of the first entry whose "id" is the UUID's text and whose "feature" is `feature`.
std::optional<std::size_t> find_configuration_entry(const std::vector<application::Json>& entries,
                                                    const application::Uuid& id,
                                                    std::string_view feature);

}  // namespace kelvanor::desk
