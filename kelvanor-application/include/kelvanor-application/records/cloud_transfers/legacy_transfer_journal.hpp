#pragma once

// The journal in which earlier versions tracked cloud uploads
// ("cloud-transfers.json"): for each transfer, the temporary files to delete
// once it was over. It is only read, at start-up, so that files an old
// version left behind can be removed. Every other member of old journals is
// skipped; absent lists are empty, null ones refused.

#include <string>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::application::records::cloud_transfers {

struct LegacyTransferEntry {
    std::vector<std::string> cleanup_paths{};
    static const RecordSpec<LegacyTransferEntry>& spec();
};

struct LegacyTransferJournal {
    std::vector<LegacyTransferEntry> entries{};
    static const RecordSpec<LegacyTransferJournal>& spec();
};

}  // namespace kelvanor::application::records::cloud_transfers
