// The lap table's rules: the row model of one lap, the file bests over the rows, the tone of a
// lap time and of a sector mark, and the selection operations a row issues.

#include "kelvanor-desk/lap_table/lap_table.hpp"

#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::desk {

namespace {

constexpr float sectors_column_min_px = 58.f;
constexpr float sectors_strip_padding_px = 4.f;
constexpr float sector_dot_px = 6.f;
constexpr float sector_gap_px = 4.f;

// A time below the best so far in the IEEE total order: a negative NaN (x86's default NaN) sits
// below every time and becomes the best, a positive NaN above every time and never does, and
// -0 lies below +0.
bool below(double time, double best) {
    return std::strong_order(time, best) < 0;
}

// The tolerance itself is already too far apart. A NaN on either side, or two equal infinities,
// gives a NaN difference, which compares false and so is never near.
bool near(double a, double b) {
    return std::abs(a - b) < best_time_tolerance_seconds;
}

// A sector the lap does not have and one it has not completed look the same to callers: both are
// nullopt, so neither can set a best or be given a time.
std::optional<double> complete_sector_time(const telemetry::LapView& lap, std::size_t index) {
    auto span = lap.sector(index);
    if (!span || span->status != telemetry::SectorStatus::Complete)
        return std::nullopt;
    return telemetry::sector_duration(*span);
}

}  // namespace

// The handle is rebuilt from the entry on each call. Only the optimal variant sets the kind; any
// other entry leaves it at the handle's default.
LapHandle LapTableEntry::handle() const {
    LapHandle handle;
    if (variant == Variant::Optimal) {
        handle.kind = SelectedLapKind::optimal_lap;
        handle.optimal = optimal;
    } else {
        handle.recorded = lap;
    }
    handle.outing = outing;
    return handle;
}

// When the lap's data cannot be read, the row comes back early with its entry and revision but no
// sector times. Otherwise it has exactly sector_count slots, with nullopt for each sector that is
// not complete.
LapTableRow build_lap_table_row(const kui::App& app, const LapTableEntry& entry,
                                std::size_t sector_count) {
    LapTableRow row{.entry = entry};
    row.source_revision = lap_version(app, entry.handle());
    row.source = lap_data(app, entry.handle());
    if (!row.source)
        return row;
    if (entry.variant == LapTableEntry::Variant::Optimal) {
        row.kind = telemetry::LapKind::OptimalLap;
    } else {
        const telemetry::LapType type = row.source->lap_type();
        row.kind = type.kind;
        row.number = type.number;
    }
    row.time = row.source->duration();
    row.sector_times.reserve(sector_count);
    for (std::size_t j = 0; j < sector_count; ++j)
        row.sector_times.push_back(complete_sector_time(*row.source, j));
    return row;
}

// Decides whether a cached row can be drawn again. A row without a revision is never current. The
// size test catches a changed sector count, and also a row built without data: it has no sector
// times, so with one sector or more it is built anew.
bool lap_table_row_current(const kui::App& app, const LapTableRow& row, std::size_t sector_count) {
    return row.source_revision && lap_version(app, row.entry.handle()) == row.source_revision &&
           row.sector_times.size() == sector_count;
}

// Each best starts at no_best_time and keeps that value when no regular lap lowers it. A lap's
// sectors count separately from its total, so the sector bests may come from different laps.
FileBests file_bests(const std::vector<const LapTableRow*>& rows, std::size_t sector_count) {
    FileBests bests{.lap = no_best_time,
                    .sectors = std::vector<double>(sector_count, no_best_time)};
    for (const LapTableRow* row : rows) {
        // Only regular laps set a file best: in- and out-laps are partial, optimal laps are
        // made of the others.
        if (row->kind != telemetry::LapKind::RegularLap)
            continue;
        if (below(row->time, bests.lap))
            bests.lap = row->time;
        for (std::size_t j = 0; j < sector_count && j < row->sector_times.size(); ++j) {
            if (row->sector_times[j] && below(*row->sector_times[j], bests.sectors[j]))
                bests.sectors[j] = *row->sector_times[j];
        }
    }
    return bests;
}

// The optimal tone is chosen before the time is looked at, so an optimal lap keeps it even without
// a finite time. Other laps compete for a best only when they are regular and finite; a row with
// no kind is muted.
LapTimeTone lap_time_tone(const LapTableRow& row, double global_best, double file_best) {
    if (row.kind == telemetry::LapKind::OptimalLap)
        return LapTimeTone::Optimal;
    if (!row.kind || row.kind != telemetry::LapKind::RegularLap || !std::isfinite(row.time))
        return LapTimeTone::Muted;
    return best_value_tone(row.time, global_best, file_best);
}

LapTimeTone best_value_tone(double value, double global_best, double file_best) {
    if (near(value, global_best))
        return LapTimeTone::GlobalBest;
    if (near(value, file_best))
        return LapTimeTone::FileBest;
    return LapTimeTone::Normal;
}

LapTimeTone sector_tone(std::optional<double> duration, double global_best, double file_best) {
    if (!duration || !std::isfinite(*duration))
        return LapTimeTone::Muted;
    return best_value_tone(*duration, global_best, file_best);
}

// Optimal laps, the lap still being recorded and rows without data get an empty label; the in- and
// out-laps share a dash.
std::string lap_row_label(const LapTableRow& row) {
    if (!row.kind)
        return {};
    switch (*row.kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
            return "\u2013";
        case telemetry::LapKind::RegularLap:
            return std::to_string(row.number);
        default:
            return {};
    }
}

// Each sector needs a dot and a gap, 10 px, on top of 4 px of padding. Five sectors need 54 px and
// get the minimum of 58; six need 64 and widen the column.
float sectors_column_width_px(std::size_t sector_count) {
    const float strip = sectors_strip_padding_px +
                        static_cast<float>(sector_count) * (sector_dot_px + sector_gap_px);
    return std::max(sectors_column_min_px, strip);
}

// Returns nullopt when there is no chip to show: on the track distance axis, or when the offset of
// the axis in use is zero, nearly zero or not finite. The offset of the other axis is ignored.
std::optional<OffsetChipText> offset_chip_text(OffsetChipAxis axis, double time_offset_seconds,
                                               double distance_offset_meters, bool imperial) {
    constexpr double smallest_offset = 1e-9;
    if (axis == OffsetChipAxis::track_distance)
        return std::nullopt;
    const bool on_time = axis == OffsetChipAxis::time;
    const double offset = on_time ? time_offset_seconds : distance_offset_meters;
    if (!std::isfinite(offset) || std::abs(offset) < smallest_offset)
        return std::nullopt;
    const telemetry::ConcreteUnit unit =
        on_time    ? telemetry::ConcreteUnit(telemetry::TimeUnit::Seconds)
        : imperial ? telemetry::ConcreteUnit(telemetry::DistanceUnit::Feet)
                   : telemetry::ConcreteUnit(telemetry::DistanceUnit::Meters);
    // The sign is always written, with three decimals for time and one for distance: 0.25 s reads
    // "+0.250" and -12.34 m reads "-12.3".
    return OffsetChipText{
        .value = fmt::format("{:+.{}f}", unit.from_canonical(offset), on_time ? 3 : 1),
        .unit = std::string(unit.symbol())};
}

// Clears only the offset of the axis in use and passes the colour and the other offset through
// unchanged. On the time axis, 0.25 s and 12 m become 0 s and 12 m; on the distance axis, 0.25 s
// and 0 m. Without a cursor the axis counts as track distance, where nothing is reset.
void reset_lap_offset(kui::App& app, const LapTableEntry& entry) {
    const auto* cursor = app.try_global<CursorEntity>();
    const CursorAxis axis = cursor ? app.read(cursor->entity).axis : CursorAxis::track_distance;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) {
                   const SelectedLapEntry* selected = laps.find(entry.key());
                   if (!selected || axis == CursorAxis::track_distance)
                       return;
                   const bool on_time = axis == CursorAxis::time;
                   set_presentation(laps, cx, entry.key(), selected->color_index,
                                    on_time ? 0 : selected->time_offset_seconds,
                                    on_time ? selected->distance_offset_meters : 0);
               });
}

// Whether the lap is selected is read inside the update, so the toggle follows the selection as it
// is now, not as the row was last drawn.
void toggle_lap_selection(kui::App& app, const LapTableEntry& entry) {
    const LapHandle handle = entry.handle();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) {
                   if (laps.contains(handle.id()))
                       deselect_lap(laps, cx, handle.id(), 0);
                   else
                       select_lap(laps, cx, handle, 0);
               });
}

void set_reference_lap(kui::App& app, const LapTableEntry& entry) {
    const LapHandle handle = entry.handle();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) {
                   // The selection refuses a lap that is not selected or not usable.
                   (void)set_reference(laps, cx, handle, 0);
               });
}

void set_lap_color(kui::App& app, const LapTableEntry& entry, std::uint64_t color_index) {
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) {
                   // The selection refuses a lap no longer selected and a colour off its palette.
                   (void)apply_presentation(laps, cx, entry.key(), {.color_index = color_index});
               });
}

bool can_be_reference(const kui::App& app, const LapTableEntry& entry) {
    return is_usable(app, entry.handle());
}

// Gives a sector's start and end on the cursor's axis. Track distance takes them from the current
// track; the other axes depend on how a lap was driven, so they are read from a selected lap.
std::optional<std::pair<double, double>> sector_span(const kui::App& app, std::size_t index) {
    const auto* cursor = app.try_global<CursorEntity>();
    const CursorAxis axis = cursor ? app.read(cursor->entity).axis : CursorAxis::track_distance;
    if (axis == CursorAxis::track_distance) {
        // The bounds hold one entry more than there are sectors: four bounds make sectors 0 to 2,
        // and index 3 has no end and gives nullopt.
        const auto track = current_track_handle(app);
        const auto bounds = track ? track->sector_distances() : std::nullopt;
        if (!bounds || index + 1 >= bounds->size())
            return std::nullopt;
        return std::pair{(*bounds)[index], (*bounds)[index + 1]};
    }
    const SelectedLaps& laps = app.read(app.global<SelectedLapsEntity>().entity);
    // The reference lap counts only while it is still selected; otherwise the focus lap stands in.
    std::optional<LapHandle> lap = laps.reference;
    if (!lap || !laps.contains(lap->id()))
        lap = focus_lap(laps, app);
    const auto view = lap ? lap_data(app, *lap) : nullptr;
    const auto span = view ? view->sector(index) : std::nullopt;
    if (!span)
        return std::nullopt;
    const auto start = lap_value_on(*view, axis, span->start);
    const auto end = lap_value_on(*view, axis, span->end);
    // Negating the less-than also rejects a span of zero width, so a caller gets a range that is
    // finite and ascending.
    if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end) || !(*start < *end))
        return std::nullopt;
    return std::pair{*start, *end};
}

// The cursor needs its own check: without one, sector_span falls back to track distance and can
// still return a span, but there is no view to set.
void zoom_to_sector(kui::App& app, std::size_t index) {
    const auto span = sector_span(app, index);
    const auto* cursor = app.try_global<CursorEntity>();
    if (!span || !cursor)
        return;
    app.update(cursor->entity,
               [&](CursorState& state, CursorContext& cx) { set_visible(state, cx, *span); });
}

}  // namespace kelvanor::desk
