#pragma once
// Per-lap reads over the selection: the lap references of the selected laps and the current
// revision of each lap's source, from which widgets and plot commands notice that data changed.

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {

// The references alone, without palette index and offsets, in selection order.
std::vector<LapHandle> selected_lap_references(const SelectedLaps& selection);

// Per reference: its source's revision, none once the source is released (or, for an optimal
// lap, while it holds no lap).
std::vector<std::optional<std::uint64_t>> lap_source_revisions(const kui::App& app,
                                                               std::span<const LapHandle> laps);

}  // namespace kelvanor::desk
