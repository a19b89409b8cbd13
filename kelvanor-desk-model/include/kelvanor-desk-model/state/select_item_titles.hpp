#pragma once
// What the program's selects show for each of their item kinds: the fixed text of every value
// of a fixed choice, the texts computed from units, channels, aggregations and palettes, and
// the order in which the views offer the values. Every text is the one the person reads.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk-model/math_channels/builder_choices.hpp"
#include "kelvanor-desk-model/state/export_options.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

#include "ui-framework/shared_string.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// Not named `widgets`: the desk's widget views live in a namespace of that name, which an alias
// here would clash with.
namespace widget_records = application::records::widgets;
using AxisGrid = application::records::plot::ShowAxisGrid;

using PlotLineStyle = application::records::plot::LineStyle;

std::string_view select_title(widget_records::HistogramWeight value);
std::string_view select_title(widget_records::HistogramMode value);
std::string_view select_title(widget_records::DrawnLaps value);
std::string_view select_title(widget_records::ColorBy value);
std::string_view select_title(widget_records::StintShow value);
std::string_view select_title(PlotLineStyle value);
std::string_view select_title(AxisGrid value);
std::string_view select_title(widget_records::PerformanceDirection value);
std::string_view select_title(widget_records::TableLapScope value);
std::string_view select_title(widget_records::ScatterAspectRatio value);
std::string_view select_title(widget_records::TrackMapColorMode value);
std::string_view select_title(widget_records::TrackMapChannelLayout value);
std::string_view select_title(widget_records::TrackMapOrientation value);
std::string_view select_title(widget_records::TrackMapLineWidth value);
std::string_view select_title(IntegralScope value);
std::string_view select_title(BuilderAxis value);
std::string_view select_title(BuilderOperation value);
std::string_view select_title(ExportOptions value);

// A palette's name; under the red-green colour-vision mode the green palette reads like the
// blue one, since it is drawn so.
std::string_view palette_title(widget_records::TrackMapPalette palette,
                               unsigned color_vision_index);

// A unit as the unit select names it, and as a display-unit choice names it: they differ in the
// fraction unit's capital and in the count unit.
std::string unit_select_title(telemetry::ConcreteUnit unit);
std::string display_unit_title(telemetry::ConcreteUnit unit);
// The display units a channel of `kind` can be shown in, in the kind's own order; none for a
// unit without sub-units.
std::vector<telemetry::ConcreteUnit> display_unit_options(telemetry::CanonicalUnit kind);

// "ƒ " before the names of script aggregations and math channels.
inline constexpr std::string_view derived_mark = "\u0192 ";
std::string aggregation_title(const telemetry::scripting::AggregationChoice& choice);
std::string channel_title(std::string_view display_name, bool math_channel);

// The order in which the views offer some choices, where it is not the values' own order.
std::vector<widget_records::ColorBy> color_by_choices();
std::vector<widget_records::TrackMapChannelLayout> channel_layout_choices();
// The export dialog's formats: all three, the combined one first, when there is video.
std::vector<ExportOptions> export_choices(bool has_video);

// The titles of a list of values, ready for a select.
template <class T>
std::vector<kui::SharedString> select_titles(const std::vector<T>& values) {
    std::vector<kui::SharedString> out;
    out.reserve(values.size());
    for (const T& v : values)
        out.emplace_back(std::string(select_title(v)));
    return out;
}

}  // namespace kelvanor::desk
