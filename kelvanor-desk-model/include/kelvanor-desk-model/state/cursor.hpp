#pragma once
// The one shared cursor: the position on the comparison axis that every plot, track map,
// widget, sector bar and the video panel shows and moves, the axis itself (time, distance
// driven, or track distance), the ranges plots draw on it, and two lap-bound markers (the hover
// over one lap, and the anchor of a jump into one lap). Views read the state when they render
// and subscribe to its CursorEvent.
//
// The cursor keeps itself inside the extent of the selected laps: when the selection, the data
// of a selected lap or the current track changes, it re-clamps once, on the next turn of the UI
// thread. Every change made with an origin 0, 1, 2 or 4 ends live following (3 is live follow
// itself). UI thread only.

#include <cstdint>
#include <optional>
#include <utility>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct LoadedOuting;

using CursorAxis = application::records::cursor::Axis;
using AxisRange = std::pair<double, double>;

struct LapMarker {
    kui::EntityId lap = 0;
    double value = 0;
    friend bool operator==(const LapMarker&, const LapMarker&) = default;
};

enum class CursorEvent : std::uint8_t {
    VisibleChanged = 0,
    ZoomChanged = 1,
    ComparisonChanged = 2,
    HighlightChanged = 3,
    HoverChanged = 4,
    ValueChanged = 5,
    AxisChanged = 6,
    FollowingChanged = 7,
};

// The persistent part of the cursor: saved with the workspace, exchanged with the
// comparison-axis command. JSON keys in order: axis, value, visible, zoom, comparison.
struct Coordinates {
    CursorAxis axis = CursorAxis::track_distance;
    double value = 0;
    std::optional<AxisRange> visible{};
    std::optional<AxisRange> zoom{};
    std::optional<AxisRange> comparison{};
    static const application::RecordSpec<Coordinates>& spec();
    friend bool operator==(const Coordinates&, const Coordinates&) = default;
};

struct CursorState {
    std::optional<AxisRange> visible{};      // explicit viewport; none: the whole extent
    std::optional<AxisRange> zoom{};         // being dragged for a zoom
    std::optional<AxisRange> comparison{};   // the committed comparison range
    std::optional<AxisRange> highlighted{};  // the hovered sector; never saved
    double value = 0;
    std::optional<LapMarker> hover{};
    std::optional<LapMarker> anchor{};  // lap time inside the lap the cursor jumped into
    bool following_live = false;
    bool clamp_pending = false;
    CursorAxis axis = CursorAxis::track_distance;

    Coordinates coordinates() const;
};

struct CursorEntity {
    kui::Entity<CursorState> entity;
};

using CursorContext = kui::Context<CursorState>;

// What apply_target uses of a target, by kind.
struct CursorTarget {
    std::optional<AxisRange> visible{};
    std::optional<AxisRange> comparison{};
    double value = 0;
};
enum class CursorTargetKind : std::uint8_t { value = 0, visible = 1, comparison = 2 };

// Creates the cursor (after the selection, the lap data hub and the track state) and its
// re-clamp subscriptions, on the axis of the current workspace.
void install_cursor(kui::App& app, CursorAxis axis = CursorAxis::track_distance);

// The extent of the current axis: (0, longest lap duration or distance of the selected laps),
// or (0, track length) on track distance; none when nothing yields a finite value.
std::optional<AxisRange> cursor_extent(const CursorState& cursor, const kui::App& app);
// True when laps are selected but nothing can be drawn for them on the axis, since the axis is
// track distance and no track gives one (before a track is loaded, say).
bool track_distance_unavailable(const kui::App& app);
// Range helpers: the width is kept where the extent allows / each end clamped on its own.
AxisRange move_into(const AxisRange& range, const AxisRange& extent);
AxisRange clamp_ends(const AxisRange& range, const AxisRange& extent);

void set_value(CursorState& cursor, CursorContext& cx, double x, ChangeOrigin origin);
void set_visible(CursorState& cursor, CursorContext& cx, const std::optional<AxisRange>& range);
void apply_target(CursorState& cursor, CursorContext& cx, const CursorTarget& target,
                  CursorTargetKind kind, ChangeOrigin origin);
void set_axis(CursorState& cursor, CursorContext& cx, CursorAxis axis);
void apply_coordinates(CursorState& cursor, CursorContext& cx, const Coordinates& coordinates,
                       ChangeOrigin origin);
void set_zoom(CursorState& cursor, CursorContext& cx, const AxisRange& range);
void clear_zoom(CursorState& cursor, CursorContext& cx);
void set_comparison(CursorState& cursor, CursorContext& cx, const AxisRange& range);
void clear_comparison(CursorState& cursor, CursorContext& cx);
void set_highlighted_range(CursorState& cursor, CursorContext& cx, const AxisRange& range,
                           bool hovered);
void set_hover(CursorState& cursor, CursorContext& cx, kui::EntityId lap,
               std::optional<double> value);
void clear_hover(CursorState& cursor, CursorContext& cx, kui::EntityId lap);
void follow(CursorState& cursor, CursorContext& cx, bool following, std::optional<double> position);
// The position live follow gives the cursor for an outing: the last whole sample of its newest
// lap, read on the axis, plus that lap's offset in the selection. None when the outing has no
// lap, its newest lap is not selected, or the lap gives no value there (on track distance, also
// when the outing has no position at that sample).
std::optional<double> live_follow_position(const kui::App& app, const LoadedOuting& outing,
                                           CursorAxis axis);
void jump_to_lap_point(CursorState& cursor, CursorContext& cx, double x, kui::EntityId lap,
                       double lap_time);
void schedule_clamp(CursorState& cursor, CursorContext& cx);
void clamp_to_extent(CursorState& cursor, CursorContext& cx);

// The lap's own axis of a cursor axis, and the lap's value at a position on it.
telemetry::LapAxis lap_axis_of(CursorAxis axis);
std::optional<double> lap_value_on(const telemetry::LapView& lap, CursorAxis axis, double position);

// A position on one axis converted to another through the lap the cursor follows (the focus
// lap of the selection), with that lap's offsets; none without such a lap or a finite answer.
std::optional<double> convert_position(const kui::App& app, double x, CursorAxis from,
                                       CursorAxis to);

}  // namespace kelvanor::desk
