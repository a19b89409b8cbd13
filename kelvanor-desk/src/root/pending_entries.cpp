#include "kelvanor-desk/root/pending_entries.hpp"

namespace kelvanor::desk::root {

std::vector<application::Uuid> drained_entry_ids(std::vector<PendingRootEntry> entries) {
    std::vector<application::Uuid> ids;
    ids.reserve(entries.size());
    for (const PendingRootEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;  // `entries` goes here, and with it every handle it held
}

}  // namespace kelvanor::desk::root
