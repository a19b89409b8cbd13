/*
 * Presents the stored laps and an optional current lap as one list, the current lap last.
 */
#include "kelvanor-analysis-core/source_view.hpp"

namespace kelvanor::analysis {

std::size_t SourceView::lap_count() const {
    return (laps != nullptr ? laps->size() : 0) + (current_lap ? 1 : 0);
}

const telemetry::Lap& SourceView::lap(std::size_t index) const {
    if (laps != nullptr && index < laps->size()) {
        return *(*laps)[index];
    }
    // Reached for the index just past the stored laps; callers keep index below lap_count().
    return *current_lap;
}

telemetry::TrackHandle SourceView::lap_track() const {
    return lap_count() > 0 ? lap(0).track() : nullptr;
}

}  // namespace kelvanor::analysis
