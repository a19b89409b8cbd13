#pragma once
// Small rules over lap data that the files panel, the widget panels, the track editor and the
// staged lap-selection command share: the change record of a lap replaced by its outing, whether a
// lap has sectors, and whether two planned selection states are the same.

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/planned_selection.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

// A changed part of an outing's data: samples [start, end), or one sample position.
struct SampleRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
using ChangedSegment = std::variant<SampleRange, std::uint64_t>;

// Why the outing replaces the lap (0-4, the outing's own numbering) and what changed.
struct OutingUpdate {
    std::uint8_t reason = 0;
    std::optional<std::vector<ChangedSegment>> segments{};
};

LapChangeRange lap_change_for_replacement(const OutingUpdate& update,
                                          const telemetry::LapView& old_lap,
                                          const telemetry::LapView& new_lap);

// A released lap, or an optimal lap not computed yet, has none.
bool lap_has_sectors(const LapHandle& lap, const kui::App& app);

// Entries, offsets (a NaN never equal), sources, ids, kinds, colours, and the reference,
// highlighted and full-screen laps.
bool selection_states_equal(const PlannedSelection& first, const PlannedSelection& second);

}  // namespace kelvanor::desk
