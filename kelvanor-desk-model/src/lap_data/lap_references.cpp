/*
 * Lists the handles of the selected laps and the versions of given laps, both in input order. A
 * lap without a version keeps an empty slot, so position i of the versions still belongs to lap i.
 */
#include "kelvanor-desk-model/lap_data/lap_references.hpp"

namespace kelvanor::desk {

std::vector<LapHandle> selected_lap_references(const SelectedLaps& selection) {
    std::vector<LapHandle> references;
    references.reserve(selection.entries.size());
    for (const SelectedLapEntry& entry : selection.entries)
        references.push_back(entry.lap);
    return references;
}

std::vector<std::optional<std::uint64_t>> lap_source_revisions(const kui::App& app,
                                                               std::span<const LapHandle> laps) {
    std::vector<std::optional<std::uint64_t>> revisions;
    revisions.reserve(laps.size());
    for (const LapHandle& lap : laps)
        revisions.push_back(lap_version(app, lap));
    return revisions;
}

}  // namespace kelvanor::desk
