// What the lap behind a selection handle offers: whether it may be the reference, the version
// caches key on, what changed since a revision and where, and its names.
#include <algorithm>
#include <cctype>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"

namespace kelvanor::desk {
namespace {

// Empty text is blank too, as all_of holds for nothing. The unsigned char matters: isspace is
// undefined for negative values, which a plain char can have.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Empty both for a lap without an outing and for one whose outing is gone; lap_display_name tells
// them apart by lap.outing.
std::optional<std::string> outing_name(const kui::App& app, const LapHandle& lap) {
    if (!lap.outing)
        return std::nullopt;
    auto outing = lap.outing->upgrade();
    if (!outing)
        return std::nullopt;
    return outing->read(app).name;
}

// Empty when the entity is gone or holds no lap, which lap_label shows as a plain "Lap".
std::optional<telemetry::LapType> lap_type_of(const kui::App& app, const LapHandle& lap) {
    if (lap.kind == SelectedLapKind::optimal_lap) {
        auto optimal = lap.optimal.upgrade();
        if (!optimal || !optimal->read(app).lap)
            return std::nullopt;
        return telemetry::LapType::of(telemetry::LapKind::OptimalLap);
    }
    auto recorded = lap.recorded.upgrade();
    if (!recorded || !recorded->read(app).lap)
        return std::nullopt;
    return (*recorded->read(app).lap)->kind;
}

std::optional<std::string> recorded_source_name(const kui::App& app, const LapHandle& lap) {
    if (lap.kind != SelectedLapKind::recorded_or_live_lap)
        return std::nullopt;
    auto recorded = lap.recorded.upgrade();
    if (!recorded || !recorded->read(app).lap)
        return std::nullopt;
    return (*recorded->read(app).lap)->source_name();
}

}  // namespace

// A recorded lap is usable while it is marked complete, so a replacement makes it unusable until
// it is marked again. An optimal lap has no such mark: it is judged by what is live now, and then
// by whether it is there at all.
bool is_usable(const kui::App& app, const LapHandle& lap) {
    if (lap.kind == SelectedLapKind::recorded_or_live_lap) {
        auto recorded = lap.recorded.upgrade();
        return recorded && recorded->read(app).complete;
    }
    if (const auto* roles = app.try_global<LiveLapRoles>(); roles && !roles->live_outings.empty()) {
        if (!lap.outing)
            return false;  // the global optimal lap still changes while anything is live
        // Only the optimal lap of a live outing is refused here; that of another outing goes on to
        // the check below.
        if (std::ranges::find(roles->live_outings, lap.outing->id()) != roles->live_outings.end())
            return false;
    }
    auto optimal = lap.optimal.upgrade();
    return optimal && optimal->read(app).lap.has_value();
}

// The result shares ownership, so a reader may keep it after the entity has moved on to another
// lap. It is null when the entity is gone or holds no lap.
std::shared_ptr<const telemetry::LapView> lap_data(const kui::App& app, const LapHandle& lap) {
    if (lap.kind == SelectedLapKind::optimal_lap) {
        auto optimal = lap.optimal.upgrade();
        if (!optimal || !optimal->read(app).lap)
            return nullptr;
        return *optimal->read(app).lap;
    }
    auto recorded = lap.recorded.upgrade();
    if (!recorded || !recorded->read(app).lap)
        return nullptr;
    return *recorded->read(app).lap;
}

// An empty result does not mean that nothing changed: it also stands for an optimal lap, an entity
// that is gone and a history that no longer reaches back to the revision. Compare lap_version to
// tell.
std::optional<LapChangeRange> live_lap_changes_since(const kui::App& app, const LapHandle& lap,
                                                     std::uint64_t revision) {
    if (lap.kind != SelectedLapKind::recorded_or_live_lap)
        return std::nullopt;
    auto recorded = lap.recorded.upgrade();
    if (!recorded)
        return std::nullopt;
    return changes_since(recorded->read(app), revision);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> live_lap_sample_range(const kui::App& app,
                                                                             const LapHandle& lap,
                                                                             std::uint64_t lo,
                                                                             std::uint64_t hi) {
    if (lap.kind != SelectedLapKind::recorded_or_live_lap)
        return std::nullopt;
    auto recorded = lap.recorded.upgrade();
    // Three things can be absent: the entity, its lap, and the object behind the lap pointer. The
    // double dereference below needs them all.
    if (!recorded || !recorded->read(app).lap || !*recorded->read(app).lap)
        return std::nullopt;
    return telemetry::lap_sample_index_range(**recorded->read(app).lap, lo, hi);
}

std::optional<std::uint64_t> lap_version(const kui::App& app, const LapHandle& lap) {
    if (lap.kind == SelectedLapKind::recorded_or_live_lap) {
        auto recorded = lap.recorded.upgrade();
        if (!recorded)
            return std::nullopt;
        // The revision counts even while the entity holds no lap, unlike the version of an optimal
        // lap below.
        return recorded->read(app).revision;
    }
    // Clearing raises the version too. If a cache was filled at 3, the cleared lap reads as empty
    // and the next store as 5, so the old entry cannot match.
    auto optimal = lap.optimal.upgrade();
    if (!optimal || !optimal->read(app).lap)
        return std::nullopt;
    return optimal->read(app).version;
}

// The wording is separate from lap_catalog_label, which uses shorter names for three kinds, such
// as "LIVE" for "Current Lap" here.
std::string lap_label(const kui::App& app, const LapHandle& lap) {
    const auto type = lap_type_of(app, lap);
    if (!type)
        return "Lap";
    switch (type->kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
            return "Partial lap";
        case telemetry::LapKind::RegularLap:
            return "Lap " + std::to_string(type->number);
        case telemetry::LapKind::DiscontinuousLap:
            return "Discontinuous Lap";
        case telemetry::LapKind::CurrentLap:
            return "Current Lap";
        case telemetry::LapKind::OptimalLap:
            return "Optimal Lap";
    }
    return "Lap";
}

// Lap 7 of an outing named "Morning" reads "Morning - Lap 7", and an optimal lap that belongs to
// no outing reads "Global - Optimal Lap".
std::string lap_display_name(const kui::App& app, const LapHandle& lap) {
    auto name = outing_name(app, lap);
    // The source name steps in only when there is no outing name at all. A blank outing name skips
    // it and ends as "Unnamed outing".
    if (!name)
        name = recorded_source_name(app, lap);
    if (!name || is_blank(*name))
        name = lap.outing ? "Unnamed outing" : "Global";
    return *name + " - " + lap_label(app, lap);
}

}  // namespace kelvanor::desk
