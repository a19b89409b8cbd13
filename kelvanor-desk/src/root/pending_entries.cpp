#include "kelvanor-desk/root/pending_entries.hpp"

namespace kelvanor::desk {

std::vector<application::Uuid> drained_entry_ids(std::vector<PendingRootEntry> entries) {
    std::vector<application::Uuid> ids;
    ids.reserve(entries.size());
    for (const PendingRootEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;  // the entries, and with them their handles, are released here
}

}  // namespace kelvanor::desk
