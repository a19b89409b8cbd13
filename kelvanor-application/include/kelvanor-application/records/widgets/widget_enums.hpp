#pragma once

// The enums of widget settings, shared by the settings records and the saved
// widget records.

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::widgets {

enum class HistogramMode { multiple, interleaved };
enum class HistogramWeight { sample_count, time_occupancy };
// Any string but "all" names `selected`, and any but "outing" names `lap`,
// so that an unknown value never makes a widget unreadable.
enum class DrawnLaps { all, selected };
enum class ColorBy { outing, lap };
enum class TrackMapColorMode { lap_colors, channel, best_sectors };
enum class TrackMapChannelLayout { highlighted, reference, nested, multiple };
// "red_gray_green" is an older name of `green_gray_red`.
enum class TrackMapPalette { sequential, diverging, green_gray_red, viridis, plasma };
// "Track" and "NorthUp" are older names of `track` and `north_up`.
enum class TrackMapOrientation { track, north_up };
enum class TrackMapLineWidth { car_width, fixed };
enum class ScatterAspectRatio { fill, square, four_three, sixteen_nine };
enum class StintShow { trace, per_lap };
enum class EventScope { SelectedOutings, SelectedLaps, VisibleRange, All };
enum class EventSource { all, recorded, scripts };
enum class TableLapScope { selected, all };
enum class SortDirection { descending, ascending };
enum class PerformanceDirection { lower, higher };
enum class AggregationKind { current, first, last, change, mean, integral, median, min, max };

const UnitEnumSpec& unit_enum_spec(HistogramMode);
const UnitEnumSpec& unit_enum_spec(HistogramWeight);
const UnitEnumSpec& unit_enum_spec(DrawnLaps);
const UnitEnumSpec& unit_enum_spec(ColorBy);
const UnitEnumSpec& unit_enum_spec(TrackMapColorMode);
const UnitEnumSpec& unit_enum_spec(TrackMapChannelLayout);
const UnitEnumSpec& unit_enum_spec(TrackMapPalette);
const UnitEnumSpec& unit_enum_spec(TrackMapOrientation);
const UnitEnumSpec& unit_enum_spec(TrackMapLineWidth);
const UnitEnumSpec& unit_enum_spec(ScatterAspectRatio);
const UnitEnumSpec& unit_enum_spec(StintShow);
const UnitEnumSpec& unit_enum_spec(EventScope);
const UnitEnumSpec& unit_enum_spec(EventSource);
const UnitEnumSpec& unit_enum_spec(TableLapScope);
const UnitEnumSpec& unit_enum_spec(SortDirection);
const UnitEnumSpec& unit_enum_spec(PerformanceDirection);
const UnitEnumSpec& unit_enum_spec(AggregationKind);

}  // namespace kelvanor::application::records::widgets
