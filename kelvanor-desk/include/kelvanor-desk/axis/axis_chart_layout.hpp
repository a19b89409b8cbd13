#pragma once
// Where the axis chart's reference-line tags and value labels go. Tags and labels keep a gap of
// rem / 7 from everything placed before them; a tag or label that would crowd one placed earlier
// is dropped, so tags win over labels, earlier axes over later ones, and zero over other ticks.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include "ui-framework/geometry.hpp"

#include <optional>
#include <vector>

namespace kelvanor::desk::axis {

// Lengths derived from the window's rem size, in logical pixels.
struct AxisChartMetrics {
    float rem = 14.0F;
    float line_height = 14.0F;  // of the axis labels

    float gap() const { return rem / 7.0F; }
    float tag_padding_x() const { return rem * 2.0F / 7.0F; }
    float tag_padding_y() const { return rem / 14.0F; }
    float tick_length() const { return rem * 3.0F / 7.0F; }
    float stack_spacing() const { return rem * 4.0F / 7.0F; }
};

// Whether `value` lies in the chart's range (with a slack of 1e-9 of the span) and can be drawn:
// finite, and above zero on a logarithmic axis.
bool reference_value_drawable(const AxisChart& chart, double value);

// Whether `a` grown by `gap` on every side overlaps `b`; shared edges do not count.
bool crowds(const kui::Bounds& a, const kui::Bounds& b, float gap);

// The tag of a line at position `p` whose text is `text_width` wide, before it is checked against
// earlier tags: beside the line at the top of a horizontal axis (left of it when it would pass the
// right edge), at the right edge of a vertical axis, kept inside the plot area. None when it
// cannot fit: it would start left of the plot area, or the area is lower than a tag.
std::optional<kui::Bounds> reference_tag_bounds(AxisOrientation orientation, float p,
                                                float text_width, const kui::Bounds& plot,
                                                const AxisChartMetrics& metrics);

struct AxisLabelSide {
    bool outside = false;
    float stack_offset = 0.0F;  // for stacked labels: the widths of the columns to their right
    bool stacked = false;
};

// A value label's rectangle beside its tick at position `p`, of `width` and the label height.
kui::Bounds axis_label_rect(AxisOrientation orientation, float p, float width,
                            const AxisLabelSide& side, const kui::Bounds& plot,
                            const kui::Bounds& clip, const AxisChartMetrics& metrics);

// Accepts `rect` when it lies inside `clip` and crowds nothing in `occupied`; an accepted rect
// joins `occupied` at once.
bool place_axis_label(const kui::Bounds& rect, const kui::Bounds& clip,
                      std::vector<kui::Bounds>& occupied, float gap);

}  // namespace kelvanor::desk::axis
