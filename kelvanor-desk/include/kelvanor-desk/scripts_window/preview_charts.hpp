#pragma once
// The two drawn views of a preview result: the chart of a replayed math channel (value labels at
// the side, the curve over three grid lines, the time span under it) and the timeline strip of an
// event script's events (a mark per event, a bar for each event with an end).

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kelvanor-desk-model/math_channels/preview_result.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// "{number} {unit}", or the number alone without a unit; the number as the preview prints it.
// The value is in the canonical unit of the unit's kind and is shown in the unit itself when the
// unit names a known one ("km/h", "%").
std::string preview_value_label(double value, const std::string& unit);
// "{number} s".
std::string preview_seconds_label(double seconds);

// Where a time lies on the strip of the window [start, end], from 0 (left) to 1 (right); the
// middle when the window is empty or reversed. Scaled by the window's magnitude first so that
// large timestamps keep their precision.
float preview_timeline_fraction(double time, double start, double end);

// An event's place on a strip from `left`, `width` wide: its span (only for an event with an
// end: from its start, at least `mark` wide, so an end before the start still shows) and its
// mark, 1.5 `mark` wide and centred a little left of the start.
struct PreviewStripPlace {
    std::optional<std::pair<float, float>> span;  // left edge and width
    std::pair<float, float> mark;
};
PreviewStripPlace preview_strip_place(const PreviewEventRow& event, double start, double end,
                                      float left, float width, float mark);

// Where the chart's curve runs: `inset` below the top of the bounds, over their height less an
// inset at each end, or no height at all when the bounds are lower than the two insets.
struct PreviewChartArea {
    float top = 0.0F;
    float height = 0.0F;
};
PreviewChartArea preview_chart_area(kui::Bounds bounds, float inset);

// The top edge of a grid line `thickness_device_px` device pixels thick centred on `y` (window
// pixels), on the device pixel grid of a window drawn at `scale`.
float preview_hairline_top(float y, float thickness_device_px, float scale);

// Nothing without a curve; else the chart row and, when the curve was thinned, how many of its
// points are drawn.
kui::AnyElement render_preview_curve(std::shared_ptr<const PreviewResult> result);

// The timeline strip with the window's two ends under it (only with a window), then the list of
// events, scrolling past its height.
kui::AnyElement render_preview_events(std::shared_ptr<const PreviewResult> result);

}  // namespace kelvanor::desk
