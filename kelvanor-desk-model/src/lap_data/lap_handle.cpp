#include "kelvanor-desk-model/lap_data/lap_handle.hpp"

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "ui-framework/fatal.hpp"

#include <utility>

namespace kelvanor::desk {

namespace {

ReadLap read_optimal(const kui::App& app, const kui::WeakEntity<OptimalLapEntity>& weak) {
    auto entity = weak.upgrade();
    if (!entity)
        return std::monostate{};
    const auto& held = entity->read(app).lap;
    if (!held)
        return std::monostate{};
    return *held;
}

ReadLap read_live(const kui::App& app, const kui::WeakEntity<LiveLapEntity>& weak) {
    auto entity = weak.upgrade();
    if (!entity)
        return std::monostate{};
    const auto& held = entity->read(app).lap;
    if (!held)
        kui::fatal("live lap entity");
    return *held;
}

}  // namespace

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

ReadLap read_lap_handle(const kui::App& app, LapEntityHandle handle) {
    // The handle is taken by value: its weak references go when this returns.
    if (const auto* optimal = std::get_if<kui::WeakEntity<OptimalLapEntity>>(&handle.lap))
        return read_optimal(app, *optimal);
    return read_live(app, std::get<kui::WeakEntity<LiveLapEntity>>(handle.lap));
}

}  // namespace kelvanor::desk
