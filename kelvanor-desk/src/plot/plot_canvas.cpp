/*
 * Draws one plot frame onto a window in two stages. Before painting, a raster task is posted for
 * each axis that has a value range; painting an axis then takes its finished image, or renders on
 * the spot when no fitting one exists. The grid goes under the traces; sectors, ranges and the
 * hover and cursor lines are placed through the x scale of the stored inner bounds, which must
 * therefore be set first. The rasters and pending images are shared with the pool's tasks, so code
 * here waits for those tasks before resizing, clearing or reading them.
 */
#include "plot/plot_canvas.hpp"

#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "kelvanor-desk/plot/plot_marker_lines.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// Bands narrower than this many rems after clipping are not drawn: they would read as a line.
constexpr float min_band_width_rem = 4.0f / 14.0f;

double visible_span(const PlotCursorSnapshot& cursor) {
    return cursor.x_range[1] - cursor.x_range[0];
}

// Trace preparation, trace painting and label painting all take their range from here, so for one
// frame the curves, grid and labels share a scale. An empty result makes each of them skip the
// axis.
std::optional<axis::ValueRange> value_range(const PlotAxisFrame& axis,
                                            const PlotCursorSnapshot& cursor) {
    return axis::axis_value_range(axis.settings, axis.data, visible_span(cursor));
}

// Vertical scale of an axis over the drawing area: larger values higher up.
axis::AxisScale y_scale(axis::ValueRange range, const axis::AxisSettings& settings, float height) {
    // Screen y grows downwards, so the range runs from the height to 0: with values 0 to 100 and a
    // height of 200, 0 lands on 200 and 100 on 0.
    return {.domain_start = range.low,
            .domain_end = range.high,
            .range_start = height,
            .range_end = 0.0f,
            .logarithmic = settings.logarithmic};
}

// The inputs hold plain pointers into the laps' cached results, so whoever uses them must keep the
// frame alive meanwhile. The list is empty when no lap has a result.
std::vector<traces::TraceLayerInput> layer_inputs(const PlotAxisFrame& axis,
                                                  const axis::AxisScale& x,
                                                  const axis::AxisScale& y) {
    std::vector<traces::TraceLayerInput> inputs;
    for (const PlotTraceFrame& trace : axis.traces) {
        for (const PlotLapLayer& lap : trace.laps) {
            if (!lap.cache || !lap.cache->result)
                continue;
            axis::AxisScale lap_x = x;
            // Moves the visible range into the lap's own x values instead of shifting its points.
            // With 100 to 150 in view and an offset of 100, the lap is drawn over 0 to 50, so its
            // own 0 sits at the left edge.
            lap_x.domain_start -= lap.x_offset;
            lap_x.domain_end -= lap.x_offset;
            inputs.push_back({.series = &lap.cache->result->series,
                              .layer_id = lap.layer_id,
                              .x = lap_x,
                              .y = y,
                              .style = trace.style,
                              .point_radius = trace.point_radius,
                              .fill_opacity = lap.extra ? 0.0 : trace.fill_opacity,
                              .colour = lap.colour,
                              // The second pass over laps drawn only because the plot shows
                              // every lap: thinner, with half the points.
                              .compact = lap.extra});
        }
    }
    return inputs;
}

// Adds the time since it was made to a figure when it goes.
class ScopedMilliseconds {
  public:
    explicit ScopedMilliseconds(double& total)
        : total_(total), start_(std::chrono::steady_clock::now()) {}
    // A copy would add the same stretch of time twice.
    ScopedMilliseconds(const ScopedMilliseconds&) = delete;
    ScopedMilliseconds& operator=(const ScopedMilliseconds&) = delete;
    ~ScopedMilliseconds() {
        // Runs on every way out of the scope, early returns included, and adds to the figure
        // rather than replacing it.
        total_ +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                .count();
    }

  private:
    double& total_;
    std::chrono::steady_clock::time_point start_;
};

// Turns the layout size into device pixels, rounded to the nearest: 100.3 wide at scale 1.5 gives
// 150. An area under half a device pixel gives 0, which callers must refuse before rendering.
traces::RowGeometry row_geometry(kui::Bounds inner, kui::Window& window) {
    const float scale = window.scale_factor();
    return {.width_px = static_cast<int>(std::lround(inner.size.width * scale)),
            .height_px = static_cast<int>(std::lround(inner.size.height * scale)),
            .scale_factor = scale,
            .rem = window.rem_size(),
            .trace_width = design::visualization_tokens().trace_width * 14.0f};
}

}  // namespace

// Blocks until the posted tasks are done, because they render into the rasters counted here.
std::uint64_t PlotCanvas::rasterised_layers() const {
    wait_pending();
    std::uint64_t total = 0;
    for (const traces::TraceRowRaster& raster : rasters_)
        total += raster.rasterised_layers();
    return total;
}

// Sums the latest timings of every axis's raster. Tasks may run side by side, so the sum can
// exceed the time that really passed.
traces::RasterTimings PlotCanvas::raster_timings() const {
    wait_pending();
    traces::RasterTimings total;
    for (const traces::TraceRowRaster& raster : rasters_) {
        total.masks_ms += raster.last_timings().masks_ms;
        total.composite_ms += raster.last_timings().composite_ms;
        total.decimation_ms += raster.last_timings().decimation_ms;
        total.drawing_ms += raster.last_timings().drawing_ms;
    }
    return total;
}

// Positions count from the left edge of the area, so callers add that edge to get window
// positions. The frame is not checked here and must be set.
axis::AxisScale PlotCanvas::x_scale(kui::Bounds inner) const {
    const PlotCursorSnapshot& cursor = frame_->cursor;
    return {.domain_start = cursor.x_range[0],
            .domain_end = cursor.x_range[1],
            .range_start = 0.0f,
            .range_end = inner.size.width};
}

// A null task marks an axis with nothing posted, or one whose image has already been taken.
void PlotCanvas::wait_pending() const {
    for (PendingRaster& pending : pending_)
        if (pending.task)
            traces::RasterPool::shared().wait(pending.task);
}

void PlotCanvas::prepare_traces(kui::Bounds inner, kui::Window& window) {
    const ScopedMilliseconds timing(paint_timings_.trace_checks_ms);
    wait_pending();  // a frame prepainted but never painted
    // Only possible after the wait, since a running task writes into its entry. Clearing before
    // the early returns also leaves no old image for the paint to pick up.
    pending_.clear();
    if (!frame_ || !frame_->cursor.shown)
        return;
    const traces::RowGeometry geometry = row_geometry(inner, window);
    if (geometry.width_px <= 0 || geometry.height_px <= 0)
        return;
    if (rasters_.size() < frame_->axes.size())
        rasters_.resize(frame_->axes.size());
    // Sized once before the loop: each task keeps the address of its entry's image and of its
    // raster, and growing either vector later would move them.
    pending_.resize(frame_->axes.size());
    for (std::size_t i = 0; i < frame_->axes.size(); ++i) {
        const PlotAxisFrame& axis = frame_->axes[i];
        const auto range = value_range(axis, frame_->cursor);
        if (!range)
            continue;
        auto inputs =
            layer_inputs(axis, x_scale(inner), y_scale(*range, axis.settings, inner.size.height));
        PendingRaster& pending = pending_[i];
        pending.inner = inner;
        // The frame keeps the lap series the inputs point into alive until the task is done.
        pending.task = traces::RasterPool::shared().post([frame = frame_, raster = &rasters_[i],
                                                          image = &pending.image,
                                                          inputs = std::move(inputs), geometry] {
            *image = raster->render(inputs, geometry);
            raster->drop_unused();
        });
    }
}

// The grid and reference lines are painted first so that the traces lie over them.
void PlotCanvas::paint_axis_traces(std::size_t axis_index, kui::Bounds inner, std::uint16_t,
                                   kui::Window& window, kui::App&) {
    if (!frame_ || axis_index >= frame_->axes.size() || !frame_->cursor.shown)
        return;
    const PlotAxisFrame& axis = frame_->axes[axis_index];
    const auto range = value_range(axis, frame_->cursor);
    if (!range)
        return;
    const axis::AxisChart chart = axis_chart(axis_index, *range, inner);
    axis::paint_axis_grid(chart, inner, window);
    axis::paint_reference_lines(chart, inner, window);
    const traces::RowGeometry geometry = row_geometry(inner, window);
    if (geometry.width_px <= 0 || geometry.height_px <= 0)
        return;
    // A prepared image fits only the area it was laid out for. If the bounds have changed since,
    // the traces are rendered again below.
    if (axis_index < pending_.size() && pending_[axis_index].task &&
        pending_[axis_index].inner == inner) {
        PendingRaster& pending = pending_[axis_index];
        {
            const ScopedMilliseconds timing(paint_timings_.raster_wait_ms);
            traces::RasterPool::shared().wait(pending.task);
        }
        // The image is moved out next, so the entry must stop counting as ready. Painting this
        // axis again then renders directly instead of using an emptied pointer.
        pending.task = nullptr;
        window.paint_image(std::move(pending.image), inner);
        return;
    }
    // Tasks of other axes may still be running and hold addresses inside the raster vector, which
    // the resize below can move.
    wait_pending();
    if (rasters_.size() < frame_->axes.size())
        rasters_.resize(frame_->axes.size());
    const auto inputs =
        layer_inputs(axis, x_scale(inner), y_scale(*range, axis.settings, inner.size.height));
    traces::TraceRowRaster& raster = rasters_[axis_index];
    auto image = raster.render(inputs, geometry);
    raster.drop_unused();
    window.paint_image(std::move(image), inner);
}

// Shared by the grid and the label pass so both describe the axis alike. The caller must have
// checked the frame and the index.
axis::AxisChart PlotCanvas::axis_chart(std::size_t index, axis::ValueRange range,
                                       kui::Bounds inner) const {
    const PlotAxisFrame& axis = frame_->axes[index];
    const auto& lap_colors = design::visualization_tokens().lap_colors;
    // A plot's value labels are bare numbers: the values column beside the plot names the unit.
    return axis::plot_axis_chart(
        axis.settings, range, {.top = inner.top(), .bottom = inner.bottom()}, index,
        axis::axis_grid_color(axis.settings.color_index, lap_colors), axis.reference_lines);
}

void PlotCanvas::paint_axis_chart(kui::Bounds plotting, kui::Bounds labels,
                                  const std::vector<PlotTagEntry>&, kui::Window& window,
                                  kui::App& app) {
    if (!frame_ || !frame_->cursor.shown)
        return;
    const ScopedMilliseconds timing(paint_timings_.axis_text_ms);
    std::vector<axis::AxisChart> charts;
    for (std::size_t i = 0; i < frame_->axes.size(); ++i) {
        // An axis without a value range paints nothing this frame: no tags, no values.
        const auto range = value_range(frame_->axes[i], frame_->cursor);
        if (!range)
            continue;
        axis::AxisChart chart = axis_chart(i, *range, plotting);
        // A scale that cannot place its own lowest value has no usable positions, so the axis gets
        // no labels.
        if (std::isfinite(chart.scale.to_screen(chart.scale.domain_start)))
            charts.push_back(std::move(chart));
    }
    axis::paint_axis_chart(charts, plotting, labels, {}, window, app);
}

void PlotCanvas::paint_sectors(std::array<double, 2>, kui::Pixels left, kui::Pixels right,
                               float opacity, kui::Window& window, kui::App&) {
    if (!frame_)
        return;
    const auto& tokens = design::visualization_tokens();
    const float rem = window.rem_size();
    kui::StrokeStyle stroke;
    stroke.width = tokens.sector_width * rem;
    stroke.dashes = {tokens.sector_dash[0] * rem, tokens.sector_dash[1] * rem};
    // The opacity scales the token's own alpha: 0.8 at opacity 0.5 gives 0.4, and an opacity above
    // 1 counts as 1.
    const kui::Hsla colour =
        tokens.support.with_alpha(tokens.support.a * std::clamp(opacity, 0.0F, 1.0F));
    const axis::AxisScale x = x_scale(inner_);
    for (const std::optional<double>& end : frame_->sector_ends) {
        if (!end)
            continue;
        const float at = inner_.left() + x.to_screen(*end);
        // NaN fails both comparisons, so the negated test skips it; testing for `at <= left || at
        // >= right` would let it through.
        if (!(at > left && at < right))  // also refuses a position that cannot be mapped
            continue;
        kui::Path path;
        path.move_to({at, inner_.top()}).line_to({at, inner_.bottom()});
        window.paint_stroke(std::move(path), colour, stroke);
    }
}

void PlotCanvas::paint_range(const CursorRange& range, kui::Bounds bounds,
                             const PlotRangeLook& look, kui::Window& window, kui::App&) {
    if (!frame_)
        return;
    const axis::AxisScale x = x_scale(inner_);
    const float start = inner_.left() + x.to_screen(range.start);
    const float end = inner_.left() + x.to_screen(range.end);
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    // The ends may come in either order and are cut to the bounds: edges at 620 and 80 within 100
    // to 500 give 100 to 500.
    const float left = std::max(bounds.left(), std::min(start, end));
    const float right = std::min(bounds.right(), std::max(start, end));
    const float rem = window.rem_size();
    // Also catches a range wholly outside: edges at 520 and 560 with a right bound of 500 give a
    // width of -20.
    if (right - left < min_band_width_rem * rem)
        return;
    const kui::Hsla fill =
        look.color.with_alpha(look.color.a * std::clamp(look.fill_opacity, 0.f, 1.f));
    window.fill({{left, bounds.top()}, {right - left, bounds.size.height}}, fill);
    kui::StrokeStyle stroke;
    stroke.width = design::visualization_tokens().range_outline_width * rem;
    const kui::Hsla outline =
        look.color.with_alpha(look.color.a * std::clamp(look.outline_opacity, 0.f, 1.f));
    // These are the clipped edges, so a range running past the bounds is outlined at the border.
    for (const float edge : {left, right}) {
        kui::Path path;
        path.move_to({edge, bounds.top()}).line_to({edge, bounds.bottom()});
        window.paint_stroke(std::move(path), outline, stroke);
    }
}

void PlotCanvas::paint_cursor_line(double position, kui::Bounds, kui::Window& window, kui::App&) {
    if (!frame_)
        return;
    axis::AxisScale x = x_scale(inner_);
    // Shifts the scale itself, so that the marker painters get window positions from it directly.
    x.range_start += inner_.left();
    x.range_end += inner_.left();
    if (frame_->hover_x)
        paint_hover_marker(x, *frame_->hover_x, inner_, window);
    paint_cursor_marker(x, position, inner_, window);
}

}  // namespace kelvanor::desk
