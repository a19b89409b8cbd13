// The cursor's axis: its extent, the change of axis with the conversion of every position
// through the lap the cursor follows, whole coordinates, and the cursor's creation with the
// subscriptions that keep it inside the extent.
#include <cmath>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;
using RangeKind = kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>;

// Track distance has no per-lap offset, so it falls through to 0 and positions on that axis are
// used as they are.
double offset_on(const SelectedLapEntry& entry, CursorAxis axis) {
    switch (axis) {
        case CursorAxis::time:
            return entry.time_offset_seconds;
        case CursorAxis::distance:
            return entry.distance_offset_meters;
        case CursorAxis::track_distance:
            break;
    }
    return 0;
}

// Runs from 0 to the last cumulative entry of the track's geometry. Each link on the way may be
// absent, and any gap means that there is no extent; the empty check also has to precede back().
std::optional<AxisRange> track_extent(const kui::App& app) {
    const auto* track = app.try_global<GlobalTrack>();
    if (track == nullptr || !track->track || !track->track->track)
        return std::nullopt;
    const auto& geometry = track->track->track->geometry();
    if (!geometry || geometry->cumulative.empty())
        return std::nullopt;
    return AxisRange{0.0, geometry->cumulative.back()};
}

// Runs from 0 to the longest selected lap. Laps without data or with a non-finite end are skipped:
// ends of 80, 95.5 and NaN give {0, 95.5}. Lap offsets are not added. If no lap qualifies there is
// no extent, rather than an extent of zero length.
std::optional<AxisRange> lap_extent(const kui::App& app, CursorAxis axis) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return std::nullopt;
    std::optional<double> longest;
    for (const auto& entry : selection->entity.read(app).entries) {
        const auto lap = lap_data(app, entry.lap);
        if (!lap)
            continue;
        const std::optional<double> end =
            axis == CursorAxis::time ? std::optional(lap->duration()) : lap->distance_span();
        // The first usable end seeds the maximum through value_or, so no artificial starting value
        // takes part.
        if (end && std::isfinite(*end))
            longest = std::max(longest.value_or(*end), *end);
    }
    if (!longest)
        return std::nullopt;
    return AxisRange{0.0, *longest};
}

// Both ends must convert; if one fails the whole range is given up rather than left half on the
// old axis.
std::optional<AxisRange> convert_range(const kui::App& app, const std::optional<AxisRange>& range,
                                       CursorAxis from, CursorAxis to) {
    if (!range)
        return std::nullopt;
    const auto start = convert_position(app, range->first, from, to);
    const auto end = convert_position(app, range->second, from, to);
    if (!start || !end)
        return std::nullopt;
    return AxisRange{*start, *end};
}

// Each range present before or after a replacement announces itself.
void announce_ranges(CursorContext& cx, const CursorState& before, const CursorState& after) {
    // Looking at both states also catches a range that was just cleared, which views must hear
    // about as much as a new one.
    if (before.visible || after.visible)
        cx.emit(CursorEvent::VisibleChanged);
    if (before.zoom || after.zoom)
        cx.emit(CursorEvent::ZoomChanged);
    if (before.comparison || after.comparison)
        cx.emit(CursorEvent::ComparisonChanged);
}

// Only changes to which laps are selected can schedule a clamp; other selection events are ignored
// by the subscription in install_cursor.
bool is_membership_event(SelectedLapsEvent event) {
    return event == SelectedLapsEvent::Replaced || event == SelectedLapsEvent::Added ||
           event == SelectedLapsEvent::Removed;
}

}  // namespace

telemetry::LapAxis lap_axis_of(CursorAxis axis) {
    switch (axis) {
        case CursorAxis::time:
            return telemetry::LapAxis::Time;
        case CursorAxis::distance:
            return telemetry::LapAxis::Distance;
        case CursorAxis::track_distance:
            break;
    }
    return telemetry::LapAxis::TrackDistance;
}

// The position is counted in samples from the lap's start, as in live_follow_position, and is not
// a value on any axis. The result carries no offset, so callers add offset_on themselves.
std::optional<double> lap_value_on(const telemetry::LapView& lap, CursorAxis axis,
                                   double position) {
    switch (axis) {
        case CursorAxis::time:
            return lap.time_at(position);
        case CursorAxis::distance:
            return lap.distance_at(position);
        case CursorAxis::track_distance:
            break;
    }
    return lap.track_distance_at(position);
}

const application::RecordSpec<Coordinates>& Coordinates::spec() {
    using C = Coordinates;
    // Built once, on the first call; later calls return the same object. Keys that the record does
    // not know are skipped on reading.
    static const auto spec = application::declare_record<C>(
        {.name = "Coordinates",
         .identity = "kelvanor_desk::globals::cursor::Coordinates",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&C::axis, application::UnitEnum<CursorAxis>>("axis"),
         field<&C::value, kinds::F64>("value"), field<&C::visible, RangeKind>("visible"),
         field<&C::zoom, RangeKind>("zoom"), field<&C::comparison, RangeKind>("comparison")});
    return spec;
}

// Anchor, hover, highlight and the following flag are left out, so they do not travel with the
// coordinates.
Coordinates CursorState::coordinates() const {
    return {
        .axis = axis, .value = value, .visible = visible, .zoom = zoom, .comparison = comparison};
}

// The result depends on the axis held in the cursor, so a change of axis must be stored before the
// extent is asked for.
std::optional<AxisRange> cursor_extent(const CursorState& cursor, const kui::App& app) {
    if (cursor.axis == CursorAxis::track_distance)
        return track_extent(app);
    return lap_extent(app, cursor.axis);
}

// True only if laps are selected and the track gives no extent. An empty selection returns false,
// as there is nothing to show on any axis.
bool track_distance_unavailable(const kui::App& app) {
    const auto* cursor = app.try_global<CursorEntity>();
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (cursor == nullptr || selection == nullptr)
        return false;
    const CursorState& state = cursor->entity.read(app);
    return state.axis == CursorAxis::track_distance && !track_extent(app) &&
           !selection->entity.read(app).entries.empty();
}

// Converts through the focus lap: remove its offset on the old axis, find the position in the lap,
// read the new axis there and add the new offset. With a time offset of 2 and a distance offset of
// 10, x = 12 looks up lap time 10; if the lap is at 400 there, the result is 410. Any step without
// an answer gives no result.
std::optional<double> convert_position(const kui::App& app, double x, CursorAxis from,
                                       CursorAxis to) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return std::nullopt;
    const auto& laps = selection->entity.read(app);
    const auto navigation = focus_lap(laps, app);
    if (!navigation)
        return std::nullopt;
    const auto* entry = laps.find(navigation->id());
    const auto lap = lap_data(app, *navigation);
    if (entry == nullptr || !lap)
        return std::nullopt;
    const auto position = lap->position_at(lap_axis_of(from), x - offset_on(*entry, from));
    if (!position)
        return std::nullopt;
    const auto value = lap_value_on(*lap, to, *position);
    if (!value)
        return std::nullopt;
    const double converted = *value + offset_on(*entry, to);
    return std::isfinite(converted) ? std::optional(converted) : std::nullopt;
}

// Reads the newest lap, the last in the outing, and returns its leading position on the axis with
// its selection offset added. A newest lap that is not selected gives no position.
std::optional<double> live_follow_position(const kui::App& app, const LoadedOuting& outing,
                                           CursorAxis axis) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (outing.laps.empty() || selection == nullptr)
        return std::nullopt;
    const auto& newest = outing.laps.back();
    const telemetry::LapPtr& lap = lap_snapshot(app, newest);
    // The last whole sample inside the lap: the data a live lap surely holds.
    const double last_sample = std::floor(lap->end);
    // Track distance also needs a position recorded at that sample. The order of the tests
    // matters: the file is checked before it is used, and a negative sample is rejected before the
    // cast, which is undefined for negative values.
    if (axis == CursorAxis::track_distance &&
        (!lap->file || last_sample < 0 ||
         !lap->file->position_at_sample(static_cast<std::uint64_t>(last_sample))))
        return std::nullopt;
    // The sample index is absolute, so the lap's start is subtracted: an end of 1250.7 floors to
    // 1250, and with a start of 1000.25 the position is 249.75.
    const auto value = lap_value_on(*lap, axis, last_sample - lap->start);
    const auto* entry = selection->entity.read(app).find(newest.id());
    if (!value || entry == nullptr)
        return std::nullopt;
    return *value + offset_on(*entry, axis);
}

void set_axis(CursorState& cursor, CursorContext& cx, CursorAxis axis) {
    if (axis == cursor.axis)
        return;
    // The old axis is kept because every conversion below needs it after cursor.axis has been
    // overwritten.
    const CursorAxis from = cursor.axis;
    cursor.anchor.reset();
    cursor.axis = axis;
    if (cursor.hover) {
        cursor.hover.reset();
        cx.emit(CursorEvent::HoverChanged);
    }
    // Read after the new axis is stored, so these are limits on the new axis and suit the
    // converted values.
    const auto extent = cursor_extent(cursor, cx);
    if (extent) {
        // A value that cannot be converted becomes 0 and is then clamped like any other.
        const double converted = convert_position(cx, cursor.value, from, axis).value_or(0.0);
        const double x = std::min(extent->second, std::max(extent->first, converted));
        if (x != cursor.value) {
            cursor.value = x;
            cx.emit(CursorEvent::ValueChanged);
            cx.notify();
        }
    }
    // Converts one range and fits it to the new extent. If the conversion fails or there is no
    // extent the range is emptied, and the event still goes out because a range was there before.
    // Ranges that were already empty stay silent.
    const auto convert = [&](std::optional<AxisRange>& range, CursorEvent event, bool move) {
        if (!range)
            return;
        range = convert_range(cx, range, from, axis);
        if (range && extent)
            range = move ? move_into(*range, *extent) : clamp_ends(*range, *extent);
        else
            range.reset();
        cx.emit(event);
    };
    // The visible window is slid so that it keeps its converted width; the other ranges are cut at
    // the extent's ends.
    convert(cursor.visible, CursorEvent::VisibleChanged, true);
    convert(cursor.zoom, CursorEvent::ZoomChanged, false);
    convert(cursor.comparison, CursorEvent::ComparisonChanged, false);
    convert(cursor.highlighted, CursorEvent::HighlightChanged, false);
    cx.emit(CursorEvent::AxisChanged);
    cx.notify();
}

// Replaces the coordinates as a whole. The values are taken as given, without conversion or
// clamping to the extent, and value and axis events are emitted even if they match the old state.
void apply_coordinates(CursorState& cursor, CursorContext& cx, const Coordinates& coordinates,
                       ChangeOrigin origin) {
    // The copy is taken before any assignment so that announce_ranges can tell which ranges
    // existed earlier.
    const CursorState before = cursor;
    cursor.axis = coordinates.axis;
    cursor.value = coordinates.value;
    cursor.visible = coordinates.visible;
    cursor.zoom = coordinates.zoom;
    cursor.comparison = coordinates.comparison;
    cursor.anchor.reset();
    // The highlight is not part of the coordinates and was measured on the earlier axis, so it is
    // dropped rather than reinterpreted.
    if (cursor.highlighted) {
        cursor.highlighted.reset();
        cx.emit(CursorEvent::HighlightChanged);
    }
    if (cx.app().has_global<InteractionChangesEntity>())
        record_interaction_change(origin, std::nullopt, cx);
    // The same rule as ends_following in cursor.cpp, which is local to that file; a change to one
    // needs the same change in the other.
    if (cursor.following_live && origin <= 4 && origin != live_follow_origin) {
        cursor.following_live = false;
        cx.emit(CursorEvent::FollowingChanged);
    }
    cx.emit(CursorEvent::ValueChanged);
    announce_ranges(cx, before, cursor);
    cx.emit(CursorEvent::AxisChanged);
    cx.notify();
}

// Both the lap data hub and the lap selection must already be set as globals, because the
// subscriptions are made while the cursor is being built. The cursor becomes reachable as a global
// only after that.
void install_cursor(kui::App& app, CursorAxis axis) {
    auto cursor = app.new_entity<CursorState>([&](CursorContext& cx) {
        const auto& hub = app.global<LapDataUpdatesEntity>().entity;
        cx.subscribe<LapDataUpdate>(hub, [](CursorState& cursor, const auto&,
                                            const LapDataUpdate& update, CursorContext& cx) {
              const auto& laps = cx.app().global<SelectedLapsEntity>().entity.read(cx);
              // Data for laps outside the selection cannot move the extent, so it is ignored. A
              // burst of updates for selected laps still leads to one clamp, through
              // schedule_clamp.
              if (laps.contains(update.lap))
                  schedule_clamp(cursor, cx);
          }).detach();
        cx.subscribe<SelectedLapsEvent>(
              app.global<SelectedLapsEntity>().entity,
              [](CursorState& cursor, const auto&, SelectedLapsEvent event, CursorContext& cx) {
                  if (is_membership_event(event))
                      schedule_clamp(cursor, cx);
              })
            .detach();
        CursorState state;
        state.axis = axis;
        return state;
    });
    app.set_global(CursorEntity{cursor});
}

}  // namespace kelvanor::desk
