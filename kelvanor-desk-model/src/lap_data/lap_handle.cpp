/*
 * Keeps an optimal lap in an entity whose version goes up by one on every store, even one that
 * clears the lap or puts the same lap in again. The lap that a store replaces, and the one still
 * held when the entity goes, are handed to background work to be freed.
 */
#include "kelvanor-desk-model/lap_data/lap_handle.hpp"

#include "kelvanor-desk-model/util/desktop_helpers.hpp"

#include <utility>

namespace kelvanor::desk {

kui::Entity<OptimalLapEntity> create_optimal_lap_entity(kui::App& app) {
    return app.new_entity<OptimalLapEntity>([](kui::Context<OptimalLapEntity>& cx) {
        release_caches_in_background(
            cx, [](OptimalLapEntity& held) { return std::exchange(held.lap, std::nullopt); });
        return OptimalLapEntity{};
    });
}

void store_optimal_lap(kui::App& app, const kui::Entity<OptimalLapEntity>& entity,
                       std::optional<std::shared_ptr<const telemetry::OptimalLap>> lap) {
    app.update(entity, [&](OptimalLapEntity& held, kui::Context<OptimalLapEntity>& cx) {
        auto previous = std::exchange(held.lap, std::move(lap));
        ++held.version;
        // An optimal lap holds its source laps: never freed on the UI thread.
        cx.app().background().run([old = std::move(previous)]() mutable { old.reset(); });
        cx.notify();
    });
}

}  // namespace kelvanor::desk
