/*
 * Appends one object per outing and lap pair to `out`, keeping what is there; the index counts up
 * from `start`, so three pairs from 5 get 5, 6 and 7.
 */
#include "kelvanor-desk-model/state/sector_source_entries.hpp"

namespace kelvanor::desk {

void sector_source_entries(std::vector<SectorSourcePair> pairs, std::uint64_t start,
                           application::Json& out) {
    std::uint64_t index = start;
    for (const auto& [outing, lap] : pairs) {
        application::Json entry = application::Json::object();
        entry["index"] = index++;
        entry["source_outing"] = outing.to_string();
        entry["source_lap"] = lap.to_string();
        out.push_back(std::move(entry));
    }
}

}  // namespace kelvanor::desk
