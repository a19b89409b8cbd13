#pragma once
// The optimal lap of an outing whose laps change while it is loaded (a live outing gains laps
// and its running lap finishes sectors): a request computes it again off the UI thread from
// every lap of the outing and stores it in the outing's optimal-lap entity (made on the first
// request), then marks the files panel's catalog changed, whose bests follow the outing's laps.
// Every round starts 16 ms after it was asked for, so a burst of requests is computed once.
// Requests that arrive while a computation waits or runs start no other one: the running one
// learns that its laps are stale and computes again, so the outing ends with the optimal lap of
// its latest laps. A computation that ends after its outing was released stores nothing.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::desk {

// The optimal lap of `laps`: each sector the fastest complete pass of it among them, whatever
// kind of lap it lies in; none when there are no laps or some sector has no complete pass.
std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal_lap_of(
    const std::vector<telemetry::LapPtr>& laps);

void request_optimal_lap_refresh(kui::App& app, const kui::Entity<LoadedOuting>& outing);

// Whether a computation of the outing's optimal lap waits or runs. The optimal-lap catalog tells
// of it as pending, and is marked changed as a computation starts and once it has ended.
bool optimal_lap_refresh_pending(const kui::App& app, kui::EntityId outing);

}  // namespace kelvanor::desk
