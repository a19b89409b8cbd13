#include "kelvanor-desk/files_panel/files_panel.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

#include "files_panel/outing_row.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"

namespace kelvanor::desk {

namespace {

constexpr auto enabled_change_settles = std::chrono::milliseconds(150);

std::size_t current_sector_count(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return 0;
    return global->track->track->sectors().size();
}

// Every lap of every enabled outing, as shared values the background can read. A live outing's
// running lap is among them: its finished sectors count, while the bests and the optimal lap
// leave out its lap time and the sector it is still in.
std::vector<telemetry::LapPtr> enabled_laps(const FilesPanel& panel, const kui::App& app) {
    std::vector<telemetry::LapPtr> laps;
    for (const auto& outing : panel.outings) {
        const LoadedOuting& state = app.read(outing);
        if (!state.enabled)
            continue;
        for (const auto& lap : state.laps)
            if (const RevisionedLap& held = app.read(lap); held.lap)
                laps.push_back(*held.lap);
    }
    return laps;
}

struct SettleResult {
    telemetry::BestTimes bests;
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal;
};

SettleResult settle(const std::vector<telemetry::LapPtr>& laps, std::size_t sector_count) {
    SettleResult result{.bests = telemetry::best_times(laps, sector_count), .optimal = {}};
    // The same laps and rule as each outing's own optimal lap: with one outing the two agree.
    if (sector_count > 0)
        result.optimal = optimal_lap_of(laps);
    return result;
}

void run_settle_pass(kui::WeakEntity<FilesPanel> weak, kui::App& app);

// Changes that come in a burst (a batch of outings joining, a lap list and its optimal lap) are
// settled by one pass that starts a frame after the first of them.
constexpr auto settle_delay = std::chrono::milliseconds(16);

void schedule_settle_pass(kui::WeakEntity<FilesPanel> weak, kui::App& app) {
    app.foreground().post_after(settle_delay, [weak, &app] { run_settle_pass(weak, app); });
}

void apply_settle(kui::WeakEntity<FilesPanel> weak, std::uint64_t revision, SettleResult result,
                  kui::App& app) {
    auto panel = weak.upgrade();
    if (!panel)
        return;
    bool again = false;
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        if (state.catalog_revision != revision) {
            again = true;  // the outings moved while the pass ran
            return;
        }
        state.best_lap_time = result.bests.best_lap;
        state.best_sector_times = std::move(result.bests.best_sectors);
        state.settling = false;
        store_optimal_lap(cx, state.global_optimal_lap, std::move(result.optimal));
        cx.notify();
        cx.emit(FilesPanelEvent::changed);
    });
    if (again)
        schedule_settle_pass(weak, app);
}

void run_settle_pass(kui::WeakEntity<FilesPanel> weak, kui::App& app) {
    auto panel = weak.upgrade();
    if (!panel)
        return;
    const FilesPanel& state = app.read(*panel);
    const std::uint64_t revision = state.catalog_revision;
    auto laps = enabled_laps(state, app);
    const std::size_t sectors = current_sector_count(app);
    app.background().run([weak, revision, laps = std::move(laps), sectors, &app]() mutable {
        auto result = std::make_shared<SettleResult>(settle(laps, sectors));
        // The lap values are dropped here, on the pool, not on the UI thread.
        laps.clear();
        app.foreground().post([weak, revision, result, &app] {
            apply_settle(weak, revision, std::move(*result), app);
        });
    });
}

}  // namespace

kui::Entity<FilesPanel> create_files_panel(kui::App& app) {
    auto optimal = create_optimal_lap_entity(app);
    auto panel = app.new_entity<FilesPanel>([&](kui::Context<FilesPanel>& cx) {
        app.set_global(FilesPanelEntity{.entity = cx.weak_entity()});
        app.set_global(SelectionCatalogCheck{
            .check =
                [](const kui::App& a) {
                    auto panel = files_panel(a);
                    return panel ? check_selection_catalog(a.read(*panel))
                                 : std::expected<void, application::ApplicationError>();
                },
            .revision =
                [](const kui::App& a) {
                    auto panel = files_panel(a);
                    return panel ? a.read(*panel).catalog_revision : std::uint64_t{0};
                }});
        app.set_global(GlobalOptimalLapSource{
            .entity = [](const kui::App& a) -> std::optional<kui::Entity<OptimalLapEntity>> {
                auto panel = files_panel(a);
                return panel ? std::optional(a.read(*panel).global_optimal_lap) : std::nullopt;
            }});
        return FilesPanel{
            .best_lap_time = std::nullopt,
            .outings = {},
            .best_sector_times = std::vector<std::optional<double>>(current_sector_count(app)),
            .global_optimal_lap = optimal,
            .seen_track_generation =
                app.try_global<GlobalTrack>() ? app.global<GlobalTrack>().generation : 0,
        };
    });
    return panel;
}

std::optional<kui::Entity<FilesPanel>> files_panel(const kui::App& app) {
    const auto* global = app.try_global<FilesPanelEntity>();
    if (!global)
        return std::nullopt;
    auto strong = global->entity.upgrade();
    if (!strong)
        return std::nullopt;
    return *strong;
}

void mark_changed(FilesPanel& panel, kui::Context<FilesPanel>& cx, FilesPanelEvent event) {
    ++panel.catalog_revision;
    cx.notify();
    cx.emit(event);
    if (panel.settling)
        return;
    panel.settling = true;
    schedule_settle_pass(cx.weak_entity(), cx.app());
}

namespace {

void append_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                   kui::Entity<LoadedOuting> outing) {
    const kui::EntityId id = outing.id();
    if (const auto& file = outing.read(cx.app()).telemetry)
        offer_outing_channels(*file, cx.app());
    panel.outings.push_back(std::move(outing));
    if (const auto* selection = cx.app().try_global<SelectedLapsEntity>())
        cx.app().update(selection->entity, [id](SelectedLaps& laps, SelectionContext& scx) {
            (void)outing_color_index(laps, id);
            scx.notify();
        });
}

}  // namespace

void add_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx, kui::Entity<LoadedOuting> outing,
                FilesPanelEvent event) {
    append_outing(panel, cx, std::move(outing));
    mark_changed(panel, cx, event);
    record_workspace_change(cx.app());
}

void add_prepared_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                         kui::Entity<LoadedOuting> outing, PreparedPanelTotals totals) {
    append_outing(panel, cx, std::move(outing));
    ++panel.catalog_revision;
    panel.best_lap_time = totals.best_lap_time;
    panel.best_sector_times = std::move(totals.best_sector_times);
    store_optimal_lap(cx.app(), panel.global_optimal_lap, std::move(totals.global_optimal));
    cx.notify();
    cx.emit(FilesPanelEvent::file_loaded);
    record_workspace_change(cx.app());
}

void take_prepared_bests(FilesPanel& panel, kui::Context<FilesPanel>& cx,
                         std::optional<double> best_lap_time,
                         std::vector<std::optional<double>> best_sector_times,
                         FilesPanelEvent event) {
    ++panel.catalog_revision;
    panel.best_lap_time = best_lap_time;
    panel.best_sector_times = std::move(best_sector_times);
    cx.notify();
    cx.emit(event);
}

void close_outing(FilesPanel& panel, kui::Context<FilesPanel>& cx, kui::EntityId outing) {
    live_telemetry::forget_closed_outing(cx.app(), outing);
    if (const auto* selection = cx.app().try_global<SelectedLapsEntity>())
        cx.app().update(selection->entity, [outing](SelectedLaps& laps, SelectionContext& scx) {
            deselect_outing_laps(laps, scx, outing);
        });
    auto it = std::find_if(panel.outings.begin(), panel.outings.end(),
                           [outing](const auto& entity) { return entity.id() == outing; });
    if (it != panel.outings.end()) {
        auto closed = *it;
        // No more live data reaches an outing once it is closed.
        live_telemetry::close_live_outing(cx.app(), closed);
        panel.outings.erase(it);
        telemetry::FileHandle file;
        cx.app().update(closed, [&file](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.closing = true;
            state.refresh_generation->fetch_add(1);  // any running refresh applies nothing
            file = state.telemetry;
        });
        // The math channel runs kept for the file would hold its samples and their
        // outputs for as long as the process lives.
        if (file)
            telemetry::scripting::purge_script_math_runs(*file);
    }
    if (panel.hovered_outing == outing)
        panel.hovered_outing.reset();
    mark_changed(panel, cx);
    record_workspace_change(cx.app());
}

namespace {

// An outing left out has no lap in the selection, and the bests and the optimal lap are
// computed again over the outings that take part.
void took_part_changed(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool enabled) {
    if (!enabled)
        if (const auto* selection = app.try_global<SelectedLapsEntity>())
            app.update(selection->entity, [&](SelectedLaps& laps, SelectionContext& scx) {
                deselect_outing_laps(laps, scx, outing.id());
            });
    if (auto panel = files_panel(app))
        app.update(*panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            mark_changed(state, cx);
        });
}

}  // namespace

void set_outing_enabled(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool enabled) {
    bool changed = false;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (state.enabled == enabled)
            return;
        changed = true;
        state.enabled = enabled;
        ++state.enabled_revision;
        state.enabled_changed_until = cx.app().clock().now() + enabled_change_settles;
        // The lap table opens with the outing taking part and folds away with it leaving, as the
        // accordion does it.
        if (state.expanded != enabled) {
            state.expanded = enabled;
            ++state.animation_key;
            state.animation_deadline = cx.app().clock().now() + outing_toggle_duration;
        }
        cx.notify();
    });
    if (!changed)
        return;
    // Whether a live outing takes part is part of its connection's health.
    if (outing.read(app).live)
        live_telemetry::mark_live_health_observation(app, true);
    took_part_changed(app, outing, enabled);
    // The workspace keeps whether each outing takes part: a checkpoint, and a save soon.
    record_workspace_change(app);
}

void restore_outing_flags(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool enabled,
                          bool expanded) {
    bool changed = false;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (state.enabled == enabled && state.expanded == expanded)
            return;
        changed = state.enabled != enabled;
        if (changed)
            ++state.enabled_revision;
        state.enabled = enabled;
        state.expanded = expanded;
        cx.notify();
    });
    if (changed)
        took_part_changed(app, outing, enabled);
}

}  // namespace kelvanor::desk
