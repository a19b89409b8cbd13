#pragma once
// The cloud browser's index from a group name to the group's entries; a later group with the
// same name replaces the earlier one. The names are borrowed from the groups, which outlive it.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

struct CloudEntryGroup {
    std::string name;
    std::vector<application::Json> entries;
};

using CloudGroupIndex = std::map<std::string_view, std::vector<application::Json>>;

void group_index(std::span<const CloudEntryGroup> groups, CloudGroupIndex& index);

}  // namespace kelvanor::desk
