#pragma once
// Steps over the configuration documents ({"feature", "settings"}) that a page's items publish:
// the first lap table configuration that applies to all laps, and the documents a list of setting
// targets addresses by [page index, configuration index].

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

// The first configuration with "feature" "widget_table" and "settings"."scope" "all" among the
// items' "configurations", item by item; none when no item has one.
std::optional<application::Json> first_all_laps_table_configuration(
    std::span<const application::Json> items);

// Copies of the documents the paths address in the published settings tree; a path that leads
// nowhere is skipped.
std::vector<application::Json> configuration_documents_of_targets(
    std::span<const application::Json> paths, const application::Json& settings_tree);

}  // namespace kelvanor::desk
