/*
 * Builds the track editor's sector rows, describes where a sector starts, and turns edited rows
 * back into data to save. A row pairs a name input with a start sample, an index found either by
 * nearest distance on a local outline or by exact match on a trace. The position hints take that
 * index, look up its distance along the track and measure how far ahead the next cue point lies.
 */
#include "kelvanor-desk/track_editor/sector_entries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// The gap is in metres along the track; kind 0 is later worded as braking, any other value as
// lift.
struct CueAhead {
    double gap_m = 0.0;
    std::uint8_t kind = 0;
};

// The first cue point not behind `position_m`; on a closed track past the last one, the next
// lap's first.
std::optional<CueAhead> next_cue_point(const SectorPositionContext& context, double position_m) {
    const auto cues = context.cue_points;
    // This binary search needs the cue points sorted by ascending distance. One lying exactly at
    // the position counts as ahead, with a gap of 0.
    const auto ahead = std::partition_point(cues.begin(), cues.end(), [&](const TrackCuePoint& c) {
        return c.distance_m < position_m;
    });
    if (ahead != cues.end())
        return CueAhead{ahead->distance_m - position_m, ahead->kind};
    // On a lap of 5000 m, from 4900 m with the first cue at 200 m, the gap is 5000 - 4900 + 200 =
    // 300 m. An open track has no next lap, so nothing is ahead.
    if (!cues.empty() && context.closed)
        return CueAhead{context.lap_length_m - position_m + cues.front().distance_m,
                        cues.front().kind};
    return std::nullopt;
}

}  // namespace

telemetry::ConcreteUnit sector_distance_unit(const kui::App& app) {
    // Without registered settings the pointer is null and the unit falls back to metres.
    const auto* settings = app.try_global<AppSettingsEntity>();
    const bool imperial = settings && app.read(settings->entity).unit_set == UnitSet::Imperial;
    return imperial ? telemetry::ConcreteUnit(telemetry::DistanceUnit::Feet)
                    : telemetry::ConcreteUnit(telemetry::DistanceUnit::Meters);
}

// Gives nothing when the sample lies outside the outline or no cue is ahead. Otherwise the gap is
// converted from metres to the shown unit and rounded to a whole number, so 91.44 m reads "300" in
// feet.
std::optional<SectorPositionHint> sector_position_hint(const SectorPositionContext& context,
                                                       std::uint64_t start_sample) {
    if (start_sample >= context.outline_distances_m.size())
        return std::nullopt;
    const auto cue = next_cue_point(
        context, context.outline_distances_m[static_cast<std::size_t>(start_sample)]);
    if (!cue)
        return std::nullopt;
    // std::round takes halves away from zero; adding 0.0 turns a rounded -0 into 0.
    const double shown = std::round(context.distance_unit.from_canonical(cue->gap_m)) + 0.0;
    return SectorPositionHint{.value = fmt::format("{:.0f}", shown),
                              .caption = fmt::format("{} before {}", context.distance_unit.symbol(),
                                                     cue->kind == 0 ? "braking" : "lift")};
}

std::optional<std::string> describe_sector_position(const SectorPositionContext& context,
                                                    std::uint64_t start_sample) {
    const auto hint = sector_position_hint(context, start_sample);
    if (!hint)
        return std::nullopt;
    return hint->value + " " + hint->caption;
}

// `position` counts from zero, so the first unnamed sector reads "S1". A name that is set but
// empty is used as it is.
std::string sector_label(const std::optional<std::string>& name, std::size_t position) {
    return name ? *name : fmt::format("S{}", position + 1);
}

// A linear scan over squared distances, which order the same as real ones and need no square root.
// The strict comparison keeps the earliest of equally near samples; an empty outline gives 0, so
// the result is not always a valid index.
std::uint64_t nearest_outline_sample(std::span<const telemetry::LocalPoint> outline,
                                     telemetry::LocalPoint point) {
    std::uint64_t nearest = 0;
    double nearest_d2 = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const double de = outline[i].east - point.east;
        const double dn = outline[i].north - point.north;
        const double d2 = de * de + dn * dn;
        if (d2 < nearest_d2) {
            nearest_d2 = d2;
            nearest = i;
        }
    }
    return nearest;
}

namespace {

// Where sectors taken from a trace start on it, each searched from the previous one's point.
std::vector<std::uint64_t> sector_points_on_trace(std::span<const telemetry::Sector> sectors,
                                                  std::span<const telemetry::Point> points) {
    std::vector<std::uint64_t> starts;
    starts.reserve(sectors.size());
    std::size_t from = 0;
    for (const telemetry::Sector& sector : sectors) {
        // Points are compared for exact equality, so this suits only start points copied from the
        // same trace. Searching from the previous match lets a later sector find the later
        // occurrence of a repeated point.
        const auto at = std::find(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
                                  sector.start_point);
        // A start that is not found repeats the previous index, which keeps the list ascending and
        // one entry long per sector. Matches at 0, 40, none and 90 give 0, 40, 40, 90.
        if (at != points.end())
            from = static_cast<std::size_t>(at - points.begin());
        starts.push_back(from);
    }
    return starts;
}

// One entry per sector, its name input holding the sector's label, at the given start samples.
std::vector<EditorSectorEntry> entries_at(std::span<const telemetry::Sector> sectors,
                                          std::span<const std::uint64_t> starts,
                                          kui::Window& window, kui::App& app) {
    std::vector<EditorSectorEntry> entries;
    entries.reserve(sectors.size());
    // `starts` is indexed in step with `sectors` and must be at least as long; both callers add
    // one start for each sector.
    for (std::size_t p = 0; p < sectors.size(); ++p) {
        const std::string label = sector_label(sectors[p].name, p);
        // Every row gets an input entity of its own, created with the label as its starting text.
        auto input =
            app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
                return orsolt::ui::InputState::make(window, cx).default_value(label);
            });
        entries.push_back({std::move(input), starts[p]});
    }
    return entries;
}

}  // namespace

// Start points are projected to metres around `origin` before the search, so the outline must use
// that same origin or the nearest samples will be wrong.
std::vector<EditorSectorEntry> track_editor_sector_entries(
    std::span<const telemetry::Sector> sectors, telemetry::Point origin,
    std::span<const telemetry::LocalPoint> outline, kui::Window& window, kui::App& app) {
    std::vector<std::uint64_t> starts;
    starts.reserve(sectors.size());
    for (const telemetry::Sector& sector : sectors)
        starts.push_back(nearest_outline_sample(
            outline,
            telemetry::project_to_local_meters(sector.start_point, origin.lat, origin.lon)));
    return entries_at(sectors, starts, window, app);
}

// The start samples here index `points` itself, so they are only meaningful beside that trace, not
// beside some other outline.
std::vector<EditorSectorEntry> sector_rows_from_track(std::span<const telemetry::Sector> sectors,
                                                      std::span<const telemetry::Point> points,
                                                      kui::Window& window, kui::App& app) {
    return entries_at(sectors, sector_points_on_trace(sectors, points), window, app);
}

// Reads the current text of each input and keeps the row order. An unnamed sector left unedited is
// therefore saved under its generated label, such as "S2".
std::vector<SectorSaveEntry> sector_save_entries(std::span<const EditorSectorEntry> sectors,
                                                 const kui::App& app) {
    std::vector<SectorSaveEntry> entries;
    entries.reserve(sectors.size());
    for (const EditorSectorEntry& sector : sectors)
        entries.push_back({app.read(sector.name_input).text(), sector.start_sample});
    return entries;
}

}  // namespace kelvanor::desk
