#pragma once
// The paint target of a telemetry plot. The plot's render fills a `PlotFrame` with what one
// frame shows (the laps' computed series with their colours and styles, each axis's settings and
// data range in view, the cursor); the paint pass then asks the canvas to draw it. Traces are
// rasterised per axis into cached masks (traces/trace_raster.hpp), so that moving the cursor or
// the hover repaints only the lines over the traces.

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/raster_pool.hpp"
#include "kelvanor-desk-model/traces/trace_raster.hpp"
#include "kelvanor-desk/axis/axis_value_range.hpp"
#include "kelvanor-desk/plot/plot_paint_pass.hpp"
#include "kelvanor-desk/plot/plot_pointer.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

// One lap of one trace as the frame draws it.
struct PlotLapLayer {
    traces::LapCacheHandle cache;  // keeps the computed series alive through the paint
    std::uint64_t layer_id = 0;
    double x_offset = 0.0;  // where the lap's own x = 0 lies on the plot's x-axis
    kui::Hsla colour;
    // The one-colour pass over a lap drawn only because the plot draws all laps: a compact
    // line without the trace's fill.
    bool extra = false;
};

struct PlotTraceFrame {
    std::vector<PlotLapLayer> laps;
    traces::LineStyle style = traces::LineStyle::Solid;
    float point_radius = 1.5f;
    double fill_opacity = 0.0;
};

struct PlotAxisFrame {
    axis::AxisSettings settings;
    axis::ValueRange data = axis::no_data_range;  // of the laps' points in view
    std::vector<axis::ReferenceLineMark> reference_lines;
    std::vector<PlotTraceFrame> traces;
};

struct PlotFrame {
    std::vector<PlotAxisFrame> axes;
    PlotCursorSnapshot cursor;
    std::optional<double> hover_x;
    // Where every sector but the last ends on the plot's x-axis (absent where unknown).
    std::vector<std::optional<double>> sector_ends;
};

class PlotCanvas final : public PlotPaintTarget {
  public:
    PlotCanvas() = default;
    PlotCanvas(const PlotCanvas&) = delete;
    PlotCanvas& operator=(const PlotCanvas&) = delete;
    ~PlotCanvas() override { wait_pending(); }

    void set_frame(std::shared_ptr<const PlotFrame> frame) { frame_ = std::move(frame); }
    const PlotFrame* frame() const { return frame_.get(); }
    // Where the traces were drawn in the last paint, in window pixels.
    kui::Bounds inner_bounds() const { return inner_; }
    std::uint64_t rasterised_layers() const;
    traces::RasterTimings raster_timings() const;
    const traces::PlotPaintTimings& paint_timings() const { return paint_timings_; }

    void set_inner_bounds(kui::Bounds inner) override { inner_ = inner; }
    // Starts rasterising each axis's traces on the raster pool; the paint that follows picks
    // the images up, so the rows of a page rasterise side by side.
    void prepare_traces(kui::Bounds inner, kui::Window& window) override;
    std::uint16_t hovered_axis() const override { return no_hovered_axis; }
    std::size_t axis_count() const override { return frame_ ? frame_->axes.size() : 0; }
    void paint_axis_traces(std::size_t axis, kui::Bounds inner, std::uint16_t hovered_axis,
                           kui::Window& window, kui::App& app) override;
    void paint_axis_chart(kui::Bounds plotting, kui::Bounds labels,
                          const std::vector<PlotTagEntry>& extra_tags, kui::Window& window,
                          kui::App& app) override;
    PlotCursorSnapshot cursor_snapshot(kui::App&) override {
        return frame_ ? frame_->cursor : PlotCursorSnapshot{};
    }
    // A dashed line at the end of every sector but the last, strictly inside the drawing area.
    void paint_sectors(std::array<double, 2> x_range, kui::Pixels left, kui::Pixels right,
                       float opacity, kui::Window& window, kui::App& app) override;
    void paint_range(const CursorRange& range, kui::Bounds bounds, const PlotRangeLook& look,
                     kui::Window& window, kui::App& app) override;
    // The hover line, then the cursor line over it.
    void paint_cursor_line(double position, kui::Bounds bounds, kui::Window& window,
                           kui::App& app) override;
    // The plot's surface element handles the pointer.
    PlotPointerListeners pointer_listeners(kui::Pixels) override { return {}; }

    static constexpr std::uint16_t no_hovered_axis = 0xFFFF;

  private:
    // One axis's traces being rasterised since prepaint, for the area they were laid out in.
    struct PendingRaster {
        traces::RasterTaskHandle task;
        kui::Bounds inner;
        std::shared_ptr<const kui::ImageData> image;
    };

    // Waits for the rasters still running: nothing may touch them meanwhile.
    void wait_pending() const;
    axis::AxisScale x_scale(kui::Bounds inner) const;
    axis::AxisChart axis_chart(std::size_t index, axis::ValueRange range, kui::Bounds inner) const;

    std::shared_ptr<const PlotFrame> frame_;
    kui::Bounds inner_;
    std::vector<traces::TraceRowRaster> rasters_;  // one per axis
    traces::PlotPaintTimings paint_timings_;
    mutable std::vector<PendingRaster> pending_;  // one per axis while rasterising
};

}  // namespace kelvanor::desk
