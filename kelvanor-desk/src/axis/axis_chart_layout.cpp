/*
 * Places axis labels and reference tags with plain rectangle arithmetic, drawing nothing itself. A
 * label's rectangle comes from axis_label_rect, which may leave the clip area, and
 * place_axis_label then accepts or refuses it. The only state is the caller's list of occupied
 * rectangles, so labels offered earlier win the space.
 */
#include "kelvanor-desk/axis/axis_chart_layout.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::axis {

namespace {

constexpr double range_slack = 1e-9;

kui::Bounds grown(const kui::Bounds& b, float by) {
    return {{b.left() - by, b.top() - by}, {b.size.width + 2 * by, b.size.height + 2 * by}};
}

bool inside(const kui::Bounds& rect, const kui::Bounds& clip) {
    return rect.left() >= clip.left() && rect.top() >= clip.top() && rect.right() <= clip.right() &&
           rect.bottom() <= clip.bottom();
}

}  // namespace

bool reference_value_drawable(const AxisChart& chart, double value) {
    if (!std::isfinite(value) || (chart.logarithmic_ticks && !(value > 0.0)))
        return false;
    // The domain may run backwards, so its ends are ordered first. The slack scales with the span:
    // a domain of 0 to 100 accepts values up to 1e-7 beyond either end, which absorbs rounding at
    // the edges.
    const double lo = std::fmin(chart.scale.domain_start, chart.scale.domain_end);
    const double hi = std::fmax(chart.scale.domain_start, chart.scale.domain_end);
    const double e = range_slack * std::fabs(hi - lo);
    return lo - e <= value && value <= hi + e;
}

bool crowds(const kui::Bounds& a, const kui::Bounds& b, float gap) {
    // Growing one rectangle is enough to test the gap both ways. The comparisons are strict, so
    // rectangles exactly `gap` apart do not crowd.
    const kui::Bounds g = grown(a, gap);
    return g.left() < b.right() && b.left() < g.right() && g.top() < b.bottom() &&
           b.top() < g.bottom();
}

std::optional<kui::Bounds> reference_tag_bounds(AxisOrientation orientation, float p,
                                                float text_width, const kui::Bounds& plot,
                                                const AxisChartMetrics& metrics) {
    const float tw = text_width + 2 * metrics.tag_padding_x();
    const float th = metrics.line_height + 2 * metrics.tag_padding_y();
    float x = 0;
    float y = 0;
    if (orientation == AxisOrientation::Horizontal) {
        x = p + metrics.gap();
        if (x + tw > plot.right())
            x = p - metrics.gap() - tw;
        y = plot.top() + metrics.tag_padding_x();
    } else {
        // The bottom limit is applied last, so a tag taller than the plot would start above its
        // top; the height check below refuses that case.
        y = std::min(std::max(p - th / 2, plot.top()), plot.bottom() - th);
        x = plot.right() - metrics.tag_padding_x() - tw;
    }
    if (x < plot.left() || th > plot.size.height)
        return std::nullopt;
    return kui::Bounds{{x, y}, {tw, th}};
}

kui::Bounds axis_label_rect(AxisOrientation orientation, float p, float width,
                            const AxisLabelSide& side, const kui::Bounds& plot,
                            const kui::Bounds& clip, const AxisChartMetrics& metrics) {
    const float lh = metrics.line_height;
    const float inset = metrics.tag_padding_x();
    if (orientation == AxisOrientation::Vertical) {
        float y = p - metrics.tag_padding_y() - lh;
        if (y < clip.top())
            y = p + metrics.tag_padding_y();
        float x = plot.left() + inset;
        if (side.outside)
            x = plot.left() - inset - width;
        else if (side.stacked)
            x = plot.right() - inset - side.stack_offset - width;
        return {{x, y}, {width, lh}};
    }
    const float beside = metrics.rem * 3.0F / 14.0F;
    float x = p + beside;
    // With rem 14, p 100, width 40 and a clip ending at 130, the label would span 103 to 143, so
    // it flips to start at 57.
    if (x + width > clip.right())
        x = p - beside - width;
    const float bottom = side.outside ? clip.bottom() : plot.bottom();
    return {{x, bottom - metrics.tag_padding_y() - lh}, {width, lh}};
}

bool place_axis_label(const kui::Bounds& rect, const kui::Bounds& clip,
                      std::vector<kui::Bounds>& occupied, float gap) {
    if (!inside(rect, clip))
        return false;
    for (const kui::Bounds& taken : occupied)
        if (crowds(rect, taken, gap))
            return false;
    // Only an accepted label takes up space; a refused one leaves the list unchanged.
    occupied.push_back(rect);
    return true;
}

}  // namespace kelvanor::desk::axis
