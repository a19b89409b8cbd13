#pragma once
// The entity that keeps an optimal lap, whose laps are freed off the UI thread, beside the entity
// of a recorded or live lap that may still grow.

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace kelvanor::desk {

// The entity of a recorded or live lap; a live lap replaces its value as frames arrive.
using LiveLapEntity = RevisionedLap;

struct OptimalLapEntity {
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> lap;
    // Grows with every optimal lap stored (store_optimal_lap), so caches can tell them apart.
    std::uint64_t version = 0;
};

// A new entity for an optimal lap, none computed yet. An optimal lap holds its source laps: the
// one the entity holds when it is released is freed on a background thread, never on the UI
// thread.
kui::Entity<OptimalLapEntity> create_optimal_lap_entity(kui::App& app);

// Stores a newly computed optimal lap (or none) and notifies.
void store_optimal_lap(kui::App& app, const kui::Entity<OptimalLapEntity>& entity,
                       std::optional<std::shared_ptr<const telemetry::OptimalLap>> lap);

}  // namespace kelvanor::desk
