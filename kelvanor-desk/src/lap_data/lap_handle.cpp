/*
 * Turns a weak handle to an optimal or live lap into a value that stays readable after the handle
 * is gone, with monostate standing for no lap.
 */
#include "kelvanor-desk/lap_data/lap_handle.hpp"

#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

namespace {

ReadLap read_optimal(const kui::App& app, const kui::WeakEntity<OptimalLapEntity>& weak) {
    auto entity = weak.upgrade();
    if (!entity)
        return std::monostate{};
    // An optimal lap entity may exist without a lap, which reads as monostate just like a dead
    // entity.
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
    // Unlike the optimal case, a live entity without a lap breaks an invariant and is fatal.
    if (!held)
        kui::fatal("live lap entity");
    return *held;
}

}  // namespace

ReadLap read_lap_handle(const kui::App& app, LapEntityHandle handle) {
    // The handle is taken by value: its weak references go when this returns.
    if (const auto* optimal = std::get_if<kui::WeakEntity<OptimalLapEntity>>(&handle.lap))
        return read_optimal(app, *optimal);
    return read_live(app, std::get<kui::WeakEntity<LiveLapEntity>>(handle.lap));
}

}  // namespace kelvanor::desk
