#include "kelvanor-desk/files_panel/lap_sources.hpp"

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, catalog_retry_after_ms);
}

bool holds_lap(const kui::App& app, const kui::Entity<OptimalLapEntity>& optimal) {
    return app.read(optimal).lap.has_value();
}

// An outing's laps in lap order, then its optimal lap when it holds one.
std::vector<LapHandle> outing_laps(const kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const LoadedOuting& loaded = app.read(outing);
    std::vector<LapHandle> laps;
    laps.reserve(loaded.laps.size() + 1);
    for (const auto& lap : loaded.laps)
        laps.push_back(LapHandle::of_lap(lap, outing));
    if (loaded.optimal && holds_lap(app, *loaded.optimal))
        laps.push_back(LapHandle::of_optimal(*loaded.optimal, outing));
    return laps;
}

// A group is named after its outing's file, by the display name the file itself carries (not
// the file name the outing falls back to, nor a name given to the outing). A name the file
// holds is the label even when it is empty; only a file without one is "No Name".
std::string group_label(const LoadedOuting& outing) {
    if (outing.telemetry)
        if (auto name = outing.telemetry->display_name())
            return *std::move(name);
    return unnamed_outing_group;
}

}  // namespace

std::vector<LapSourceGroup> lap_source_groups(const FilesPanel& panel, const kui::App& app) {
    std::vector<LapSourceGroup> groups;
    for (const auto& outing : panel.outings) {
        const LoadedOuting& loaded = app.read(outing);
        if (!loaded.enabled)
            continue;
        groups.push_back({.label = group_label(loaded), .laps = outing_laps(app, outing)});
    }
    if (holds_lap(app, panel.global_optimal_lap))
        groups.push_back({.label = global_lap_group,
                          .laps = {LapHandle::of_optimal(panel.global_optimal_lap, std::nullopt)}});
    return groups;
}

std::expected<std::vector<LapHandle>, ApplicationError> all_lap_sources(const FilesPanel& panel,
                                                                        const kui::App& app) {
    if (panel.outings.size() > all_lap_outing_limit)
        return std::unexpected(busy(all_lap_limit_message));
    std::vector<LapHandle> sources;
    for (const auto& outing : panel.outings) {
        if (!app.read(outing).enabled)
            continue;
        auto laps = outing_laps(app, outing);
        if (sources.size() + laps.size() > all_lap_entry_limit)
            return std::unexpected(busy(all_lap_limit_message));
        sources.insert(sources.end(), laps.begin(), laps.end());
    }
    if (holds_lap(app, panel.global_optimal_lap)) {
        if (sources.size() >= all_lap_entry_limit)
            return std::unexpected(busy(all_lap_limit_message));
        sources.push_back(LapHandle::of_optimal(panel.global_optimal_lap, std::nullopt));
    }
    return sources;
}

std::expected<void, ApplicationError> check_selection_catalog(const FilesPanel& panel) {
    if (panel.outings.size() > all_lap_outing_limit || panel.settling)
        return std::unexpected(busy(unsettled_catalog_message));
    return {};
}

}  // namespace kelvanor::desk
