#include "kelvanor-desk-model/traces/lap_change_notice.hpp"

namespace kelvanor::desk::traces {

LapChange lap_change_notice(const LapDataUpdate& update) {
    // An outing is known to the lap selection by its entity's identity in 32 bits.
    const std::uint64_t outing = update.owner ? static_cast<std::uint32_t>(*update.owner) : 0;
    return LapChange{.outing_id = outing,
                     .revision = update.revision,
                     .lap_id = update.lap,
                     .changed_from = update.range.start,
                     .changed_to = update.range.end,
                     .previous_sample_count = update.range.before,
                     .sample_count = update.range.after,
                     .kind = update.range.kind,
                     .status = update.range.flag};
}

}  // namespace kelvanor::desk::traces
