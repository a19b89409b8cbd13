#pragma once

// The settings of a plot's value axes and traces, and their saved forms: an
// axis as the axis operations and widget settings carry it (`AxisSettings`,
// which refuses unknown keys), and an axis and trace as saved workspaces and
// pages store them (which skip unknown keys, so newer files still open).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/channels/channel_records.hpp"

namespace kelvanor::application::records::plot {

enum class ShowAxisGrid { ShowZeroline, ShowGrid };
const UnitEnumSpec& unit_enum_spec(ShowAxisGrid);

enum class LineStyle { Solid, Dashed, Points, Invisible };
const UnitEnumSpec& unit_enum_spec(LineStyle);

// A dashed line across the graph at a fixed value, with a tag at its end.
struct AxisReferenceLine {
    double value = 0.0;
    std::optional<std::string> unit{};  // the unit name `value` is in; none: the axis's own
    std::string label{};
    std::optional<std::uint64_t> color_index{};  // one of the nine lap colours; none: grey
    static const RecordSpec<AxisReferenceLine>& spec();
    friend bool operator==(const AxisReferenceLine&, const AxisReferenceLine&) = default;
};

// The settings of one value axis; the default is the axis a new plot or axis gets.
struct AxisSettings {
    std::string name = "Axis 1";
    std::uint64_t color_index = 0;
    std::optional<ShowAxisGrid> show_grid{};
    bool logarithmic = false;
    double min = 0.0;
    bool min_auto = true;
    double max = 1.0;
    bool max_auto = true;
    bool axis_values = false;
    std::optional<double> step{};
    std::vector<AxisReferenceLine> reference_lines{};
    static const RecordSpec<AxisSettings>& spec();
    friend bool operator==(const AxisSettings&, const AxisSettings&) = default;
};

// How one trace is drawn.
struct TraceSettings {
    double fill_opacity = 0.0;
    LineStyle line_style = LineStyle::Solid;
    float point_radius = 1.5F;
    bool show_value = true;
    static const RecordSpec<TraceSettings>& spec();
    friend bool operator==(const TraceSettings&, const TraceSettings&) = default;
};

inline constexpr float default_point_radius = 1.5F;

// A trace as saved: a saved trace without an identity gets a new one.
struct PersistedTelemetryPlotChannel {
    Uuid id = Uuid::random_v4();
    std::optional<::kelvanor::telemetry::scripting::Channel> channel{};
    std::optional<::kelvanor::telemetry::ConcreteUnit> display_unit_override{};
    double fill_opacity = 0.0;
    double smoothness = 0.0;
    LineStyle line_style = LineStyle::Solid;
    float point_radius = default_point_radius;
    bool show_value = false;
    static const RecordSpec<PersistedTelemetryPlotChannel>& spec();
};

// An axis as saved, with its traces; an axis without an identity gets a new one.
struct PersistedTelemetryPlotAxis {
    Uuid id = Uuid::random_v4();
    std::string name{};
    std::uint64_t color_index = 0;
    std::optional<ShowAxisGrid> show_grid{};
    bool logarithmic = false;
    double min = 0.0;
    bool min_auto = false;
    double max = 0.0;
    bool max_auto = false;
    bool axis_values = false;
    std::optional<double> step{};
    std::vector<AxisReferenceLine> reference_lines{};
    std::vector<PersistedTelemetryPlotChannel> channels{};
    static const RecordSpec<PersistedTelemetryPlotAxis>& spec();
};

// The saved axis of these settings and traces, with a new identity.
PersistedTelemetryPlotAxis persisted_axis(const AxisSettings& settings,
                                          std::vector<PersistedTelemetryPlotChannel> channels);
// The settings part of a saved axis.
AxisSettings axis_settings_of(const PersistedTelemetryPlotAxis& axis);

}  // namespace kelvanor::application::records::plot
