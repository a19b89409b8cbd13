#pragma once
// The data source of each lap of a stint: an optimal lap's data (kind 0), a recorded or live
// lap's data (kind 1), or unavailable while an optimal lap is not computed or once the lap's
// entity is released. One lap's failure never stops the others.

#include <memory>
#include <span>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {

struct StintLapSource {
    enum class Kind : std::uint8_t { optimal = 0, recorded_or_live = 1, unavailable = 3 };
    Kind kind = Kind::unavailable;
    std::shared_ptr<const telemetry::LapView> data;
};

std::vector<StintLapSource> stint_lap_sources(const kui::App& app, std::span<const LapHandle> laps);

}  // namespace kelvanor::desk
