/*
 * Paints small line charts and fits scatter areas to an aspect ratio. The chart painter returns a
 * step that runs at paint time: it draws three grid lines, then strokes all series over them as a
 * single path. Series points are fractions of the chart area, with y growing upwards, and are
 * turned into window coordinates only when painting.
 */
#include "kelvanor-desk/page/paint_helpers.hpp"

#include <cmath>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;
using application::records::widgets::ScatterAspectRatio;

// A horizontal line `thickness` device pixels thick whose top edge sits on a device pixel.
void paint_grid_line(kui::Window& window, kui::Bounds bounds, float position, float width_rems) {
    const float scale = window.scale_factor();
    // The negated comparison also turns away a NaN width, which `width <= 0` would let through.
    if (!std::isfinite(position) || !(bounds.size.width > 0.0F))
        return;
    // Rounded in device pixels, and never below one, so a thin line does not vanish. For example,
    // 0.05 rem at 16 px per rem and scale 2 is 1.6, hence 2 device pixels; at position 10.3 the
    // top is round(20.6 - 1) / 2 = 10.
    const float thickness = std::max(1.0F, std::round(width_rems * window.rem_size() * scale));
    const float top = std::round(position * scale - thickness / 2.0F) / scale;
    window.fill({{bounds.origin.x, top}, {bounds.size.width, thickness / scale}},
                design::visualization_tokens().divider);
}

kui::Path series_path(const std::vector<ChartSeries>& series, kui::Bounds bounds, float top,
                      float height, float line_px) {
    kui::Path path;
    // Flips y, since window coordinates grow downwards: with an origin x of 10, width 200, top 20
    // and height 40, the point (0.25, 0.75) lands at (60, 30).
    const auto place = [&](std::pair<float, float> p) {
        return kui::Point{bounds.origin.x + p.first * bounds.size.width,
                          top + (1.0F - p.second) * height};
    };
    for (const ChartSeries& one : series) {
        // An empty series has no front() to read.
        if (one.empty())
            continue;
        const kui::Point first = place(one.front());
        path.move_to(first);
        // A lone point has no segment to stroke, so it gets a short horizontal dash to the right.
        if (one.size() == 1)
            path.line_to({first.x + 2.0F * line_px, first.y});
        for (std::size_t i = 1; i < one.size(); ++i)
            path.line_to(place(one[i]));
    }
    return path;
}

}  // namespace

kui::CanvasStep series_chart_painter(ChartSeriesSet series, float size_px) {
    return
        [series = std::move(series), size_px](kui::Bounds bounds, kui::Window& window, kui::App&) {
            const float rem = window.rem_size();
            // The inset is taken off both top and bottom: a size_px of 28 at 16 px per rem gives
            // 16, so a box 100 high leaves 68 for the chart.
            const float inset = size_px * 0.5F / 14.0F * rem;
            const float top = bounds.origin.y + inset;
            // In a box lower than both insets the height stops at zero, and the three grid lines
            // fall together instead of swapping places.
            const float height = std::max(0.0F, bounds.size.height - 2.0F * inset);
            const auto& tokens = design::visualization_tokens();
            for (const float at : {top, top + height / 2.0F, top + height})
                paint_grid_line(window, bounds, at, tokens.grid_width);
            // Without series data the grid alone is shown.
            if (!series)
                return;
            const float line_px = tokens.trace_width * rem;
            kui::Path path = series_path(*series, bounds, top, height, line_px);
            if (path.empty())
                return;
            window.paint_stroke(std::move(path), design::design_color("primary"),
                                kui::StrokeStyle{.width = 1.5F * line_px,
                                                 .cap = kui::LineCap::butt,
                                                 .join = kui::LineJoin::miter,
                                                 .dashes = {},
                                                 .dash_offset = 0,
                                                 .antialias = true});
        };
}

kui::Bounds fit_scatter_area(kui::Bounds bounds, ScatterAspectRatio aspect) {
    float ratio = 1.0F;
    switch (aspect) {
        case ScatterAspectRatio::fill:
            return bounds;
        case ScatterAspectRatio::square:
            ratio = 1.0F;
            break;
        case ScatterAspectRatio::four_three:
            ratio = 4.0F / 3.0F;
            break;
        case ScatterAspectRatio::sixteen_nine:
            ratio = 16.0F / 9.0F;
            break;
    }
    const float w = bounds.size.width;
    const float h = bounds.size.height;
    // A side that is zero, negative or NaN cannot be fitted, and the check keeps the division by
    // `h` below valid.
    if (!(w > 0.0F) || !(h > 0.0F))
        return bounds;
    // The side that is too long is cut and the rest shared equally: sixteen_nine in 400 by 400
    // gives 400 by 225, moved down 87.5; square in 400 by 100 gives 100 by 100, moved right 150.
    const kui::Size fitted = w / h > ratio ? kui::Size{h * ratio, h} : kui::Size{w, w / ratio};
    return {
        {bounds.origin.x + (w - fitted.width) * 0.5F, bounds.origin.y + (h - fitted.height) * 0.5F},
        fitted};
}

kui::TooltipBuilder live_lap_tooltip() {
    return orsolt::ui::text_tooltip(kui::SharedString(std::string(live_lap_tooltip_text)));
}

}  // namespace kelvanor::desk
