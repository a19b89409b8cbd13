#pragma once
// A loaded outing (one telemetry file shown in the files panel) as the app-wide state sees it:
// its name, where it came from, and the entities of its laps and of its optimal lap.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/lap_data/lap_handle.hpp"

namespace kelvanor::desk {

struct LoadedOuting {
    std::string name{};
    std::filesystem::path path{};
    application::Uuid source{};
    std::vector<kui::Entity<RevisionedLap>> laps{};  // in lap order
    std::optional<kui::Entity<OptimalLapEntity>> optimal{};
};

}  // namespace kelvanor::desk
