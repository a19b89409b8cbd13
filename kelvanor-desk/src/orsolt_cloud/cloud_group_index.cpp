/*
 * Files each group's entries under its name; a later group of the same name wins.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_group_index.hpp"

namespace kelvanor::desk {

void group_index(std::span<const CloudEntryGroup> groups, CloudGroupIndex& index) {
    for (const CloudEntryGroup& group : groups)
        index.insert_or_assign(group.name, group.entries);
}

}  // namespace kelvanor::desk
