#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/optimal_catalog.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

// The laps of a live outing change frame after frame: the requests of such a burst are
// computed once, a frame after the first of them.
constexpr auto optimal_refresh_delay = std::chrono::milliseconds(16);

// Per outing with a computation waiting or running: the requests so far, counted.
struct OptimalLapRefreshes {
    std::unordered_map<kui::EntityId, std::uint64_t> requests;
};

OptimalLapRefreshes& refreshes(kui::App& app) {
    if (!app.has_global<OptimalLapRefreshes>())
        app.set_global(OptimalLapRefreshes{});
    return app.global_mut<OptimalLapRefreshes>();
}

// Every lap of the outing, a live outing's running lap too: its finished sectors may be the
// fastest, and the sector it is still in is no complete sector.
std::vector<telemetry::LapPtr> outing_laps(const LoadedOuting& outing, const kui::App& app) {
    std::vector<telemetry::LapPtr> laps;
    for (const auto& lap : outing.laps)
        laps.push_back(lap_snapshot(app, lap));
    return laps;
}

void store_for_outing(const kui::Entity<LoadedOuting>& outing,
                      std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal,
                      kui::App& app) {
    std::optional<kui::Entity<OptimalLapEntity>> entity = outing.read(app).optimal;
    if (!entity) {
        entity = create_optimal_lap_entity(app);
        app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
            state.optimal = entity;
            cx.notify();
        });
    }
    store_optimal_lap(app, *entity, std::move(optimal));
}

// The panel's bests and global optimal lap are computed over the outings' laps, which an
// outing's new optimal lap says have changed.
void mark_panel_changed(kui::App& app) {
    if (auto panel = files_panel(app))
        app.update(*panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            mark_changed(state, cx);
        });
}

kui::Task<void> refresh(kui::WeakEntity<LoadedOuting> weak, kui::EntityId id, kui::App& app) {
    for (;;) {
        co_await app.foreground().timer(optimal_refresh_delay);
        auto outing = weak.upgrade();
        if (!outing)
            break;
        const std::uint64_t seen = refreshes(app).requests[id];
        auto computing = app.background().spawn(
            [laps = outing_laps(outing->read(app), app)] { return optimal_lap_of(laps); });
        outing.reset();  // the outing may be released while the lap is computed
        auto optimal = co_await computing;
        outing = weak.upgrade();
        if (!outing)
            break;
        if (refreshes(app).requests[id] != seen)
            continue;  // the laps changed meanwhile: the result is of laps no longer shown
        store_for_outing(*outing, std::move(optimal), app);
        mark_panel_changed(app);
        break;
    }
    refreshes(app).requests.erase(id);
    mark_optimal_catalog_changed(app);
}

}  // namespace

std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal_lap_of(
    const std::vector<telemetry::LapPtr>& laps) {
    // Every lap offers its complete sectors, an out or in lap's as much as a flying lap's: the
    // worker builds the optimal laps it prepares from the same laps, so a file read by either
    // has the same optimal lap.
    auto optimal = telemetry::OptimalLap::from_laps(laps);
    if (!optimal)
        return std::nullopt;
    return std::make_shared<const telemetry::OptimalLap>(std::move(*optimal));
}

void request_optimal_lap_refresh(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    auto& requests = refreshes(app).requests;
    const auto [entry, first] = requests.try_emplace(outing.id(), 0);
    ++entry->second;
    if (!first)
        return;  // the computation waiting or running sees the new count
    mark_optimal_catalog_changed(app);
    app.foreground()
        .spawn(
            [weak = outing.downgrade(), id = outing.id(), &app] { return refresh(weak, id, app); })
        .detach();
}

bool optimal_lap_refresh_pending(const kui::App& app, kui::EntityId outing) {
    const auto* held = app.try_global<OptimalLapRefreshes>();
    return held && held->requests.contains(outing);
}

}  // namespace kelvanor::desk
