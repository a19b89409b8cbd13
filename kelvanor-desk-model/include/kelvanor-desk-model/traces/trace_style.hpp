#pragma once
// How a trace is drawn and which laps it draws, and the bounds of its look.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::desk::traces {

enum class LineStyle : std::uint8_t { Solid = 0, Dashed = 1, Points = 2, Invisible = 3 };
// all: every lap of the enabled outings, the shown laps on top; selected: the shown laps.
enum class DrawnLaps : std::uint8_t { All = 0, Selected = 1 };
// outing: every lap in its outing's colour; lap: each shown lap in its own colour.
enum class ColorBy : std::uint8_t { Outing = 0, Lap = 1 };

inline constexpr const char* fill_opacity_range_message = "Fill opacity must be between 0 and 1.";
inline constexpr const char* point_radius_range_message = "Point radius must be between 0.5 and 8.";

// A trace's look is refused, before anything changes, unless its fill opacity is finite and
// within 0..1 (checked first) and its point radius finite and within 0.5..8, bounds included.
std::expected<void, application::ApplicationError> validate_trace_style(double fill_opacity,
                                                                        float point_radius);

}  // namespace kelvanor::desk::traces
