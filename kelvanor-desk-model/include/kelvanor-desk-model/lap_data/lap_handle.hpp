#pragma once
// A lap as the views hold it: a weak handle of the entity that keeps the lap (an optimal lap, or
// a recorded or live lap that may still grow), so a view never keeps a closed outing alive.
// read_lap_handle turns it into the shared lap, or nothing once the entity has been released.

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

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

struct LapEntityHandle {
    std::variant<kui::WeakEntity<OptimalLapEntity>, kui::WeakEntity<LiveLapEntity>> lap;
    // A second entity some handles carry along (released with the handle).
    std::optional<kui::WeakEntity<LiveLapEntity>> second;
};

using ReadLap =
    std::variant<std::monostate, std::shared_ptr<const telemetry::OptimalLap>, telemetry::LapPtr>;

// The shared lap the handle's entity holds now. A released entity, or an optimal-lap entity
// holding none, reads as nothing; a live-lap entity without a lap is a bug and stops the program.
ReadLap read_lap_handle(const kui::App& app, LapEntityHandle handle);

}  // namespace kelvanor::desk
