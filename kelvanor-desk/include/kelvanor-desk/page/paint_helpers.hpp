#pragma once
// Small painters and tooltips the page hands to neighbouring views: the script preview's series
// chart, the fitting of a scatter widget's plot area to its aspect ratio, and a tooltip with a
// fixed text.

#include <memory>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/interactivity.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view live_lap_tooltip_text = "Live lap";

// Points as fractions of the chart area: x from the left, y from the bottom.
using ChartSeries = std::vector<std::pair<float, float>>;
using ChartSeriesSet = std::shared_ptr<const std::vector<ChartSeries>>;

// Paints three grid lines (top, middle, bottom of the chart area, inset by `size_px` × 0.5/14
// rem) and, when present, every series as one stroked sub-path; a one-point series is drawn as a
// short horizontal stroke so that it shows.
kui::CanvasStep series_chart_painter(ChartSeriesSet series, float size_px);

// The plot area of a scatter widget inside `bounds`: the largest rectangle of the aspect ratio,
// centred; all of `bounds` for "fill" or an empty bounds.
kui::Bounds fit_scatter_area(kui::Bounds bounds,
                             application::records::widgets::ScatterAspectRatio aspect);

kui::TooltipBuilder live_lap_tooltip();

}  // namespace kelvanor::desk
