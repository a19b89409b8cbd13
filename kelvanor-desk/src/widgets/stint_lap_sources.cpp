/*
 * Looks up the data of each lap handle and tags it as optimal or as recorded or live.
 */
#include "kelvanor-desk/widgets/stint_lap_sources.hpp"

namespace kelvanor::desk {

std::vector<StintLapSource> stint_lap_sources(const kui::App& app,
                                              std::span<const LapHandle> laps) {
    std::vector<StintLapSource> sources;
    sources.reserve(laps.size());
    for (const LapHandle& lap : laps) {
        auto data = lap_data(app, lap);
        if (!data) {
            // A lap without data gets a default source instead of being dropped, so result i still
            // belongs to laps[i].
            sources.push_back({});
            continue;
        }
        const auto kind = lap.kind == SelectedLapKind::optimal_lap
                              ? StintLapSource::Kind::optimal
                              : StintLapSource::Kind::recorded_or_live;
        sources.push_back({kind, std::move(data)});
    }
    return sources;
}

}  // namespace kelvanor::desk
