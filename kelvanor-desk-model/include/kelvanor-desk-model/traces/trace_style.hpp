#pragma once
// How a trace is drawn and which laps it draws, and the assistant-facing settings of its look.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::desk::traces {

enum class LineStyle : std::uint8_t { Solid = 0, Dashed = 1, Points = 2, Invisible = 3 };
// all: every lap of the enabled outings, the shown laps on top; selected: the shown laps.
enum class DrawnLaps : std::uint8_t { All = 0, Selected = 1 };
// outing: every lap in its outing's colour; lap: each shown lap in its own colour.
enum class ColorBy : std::uint8_t { Outing = 0, Lap = 1 };

const application::UnitEnumSpec& unit_enum_spec(LineStyle);

// The visual part of a trace as the assistant sees and changes it. Every key is required and
// unknown keys are refused; the schema publishes the ranges the trace clamps to.
struct TraceSettings {
    double fill_opacity = 0.0;
    LineStyle line_style = LineStyle::Solid;
    float point_radius = 1.5f;
    bool show_value = true;

    static const application::RecordSpec<TraceSettings>& spec();
    friend bool operator==(const TraceSettings&, const TraceSettings&) = default;
};

inline constexpr const char* fill_opacity_range_message = "Fill opacity must be between 0 and 1.";
inline constexpr const char* point_radius_range_message = "Point radius must be between 0.5 and 8.";

// A trace's look is refused, before anything changes, unless its fill opacity is finite and
// within 0..1 (checked first) and its point radius finite and within 0.5..8, bounds included.
std::expected<void, application::ApplicationError> validate_trace_style(double fill_opacity,
                                                                        float point_radius);

// "all" gives all; any other text gives selected. Nothing for a value that is not a string
// (or a one-key object naming it with a null value).
std::optional<DrawnLaps> read_drawn_laps(const application::Json& value);
// "outing" gives outing; any other text gives lap.
std::optional<ColorBy> read_color_by(const application::Json& value);

}  // namespace kelvanor::desk::traces
