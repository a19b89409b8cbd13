#pragma once
// Rasterising a plot row's traces into cached images. Each lap of each trace becomes an alpha
// mask (stroke and fill apart) keyed by what shapes it: the scales, the size, the scale factor,
// the style and the series' points in the masks' window, never the colour. The row image is
// composited from the masks with each lap's colour, so a colour change re-tints without
// re-rasterising, and a pan inside the cached window moves the mask instead of drawing it again.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/traces/alpha_mask.hpp"
#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "kelvanor-desk-model/traces/raster_timings.hpp"
#include "kelvanor-desk-model/traces/row_composite.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::traces {

// One lap series of one trace as the row draws it.
struct TraceLayerInput {
    const LapSeries* series = nullptr;
    std::uint64_t layer_id = 0;  // stable per trace and lap, so its masks are found again
    AxisScale x;                 // already shifted by the lap's x offset
    AxisScale y;
    LineStyle style = LineStyle::Solid;
    float point_radius = 1.5f;
    double fill_opacity = 0.0;
    kui::Hsla colour;
    bool compact = false;
};

// The row's pixel size and the window's scale factor and rem size.
struct RowGeometry {
    int width_px = 0;
    int height_px = 0;
    float scale_factor = 1.0f;
    float rem = 14.0f;
    float trace_width = 1.0f;  // design pixels at rem 14
};

// The masks of one layer and what they were drawn for.
struct LayerMasks {
    AxisScale x;
    AxisScale y;
    std::uint64_t series_changes = 0;
    std::uint64_t series_rewritten_at = 0;
    std::uint64_t points_drawn = 0;  // the series' points when the masks were drawn
    const LapSeries* series = nullptr;
    LineStyle style = LineStyle::Solid;
    float point_radius = 0.0f;
    bool with_fill = false;
    bool compact = false;
    RowGeometry geometry;
    // The window the masks cover: the visible x domain widened by half its span on each side.
    double window_start = 0.0;
    double window_end = 0.0;
    float window_origin_px = 0.0f;  // where the window's left edge lay on the row when drawn
    AlphaMask stroke;
    AlphaMask fill;
    // The layer's decimation buffers and the points it chose, kept from one drawing to the next.
    DecimationScratch decimation;
    std::uint64_t serial = 0;  // new each time the masks are drawn, so a composite knows them
};

// Point budget of one lap series: one point per device pixel, 2 to 8192, halved in compact mode.
std::uint64_t point_budget(float width, float scale_factor, bool compact);
// Point budget of the panning window, which spans twice the view: twice the view's budget before
// halving (up to 16384), halved in compact mode.
std::uint64_t window_point_budget(float width, float scale_factor, bool compact);

// The x domain a layer's masks cover. The panning window spans the view widened by half its
// span on each side, and gets the window's budget.
struct MaskWindow {
    double start = 0.0;
    double end = 0.0;
    bool panning = false;
};

class TraceRowRaster {
  public:
    // The row image (premultiplied RGBA), re-rasterising only layers whose masks are missing.
    std::shared_ptr<const kui::ImageData> render(std::span<const TraceLayerInput> layers,
                                                 const RowGeometry& geometry);
    // Masks drawn since the raster was made.
    std::uint64_t rasterised_layers() const { return rasterised_; }
    // Forgets layers not drawn in the last render.
    void drop_unused();
    const RasterTimings& last_timings() const { return timings_; }

  private:
    // One mask of the last composite, as much as tells whether the next would be the same.
    struct CompositeEntry {
        std::uint64_t serial = 0;
        bool fill = false;
        int offset_x = 0;
        std::array<std::uint8_t, 4> tint{};
        bool operator==(const CompositeEntry&) const = default;
    };

    std::optional<MaskWindow> window_needed(const TraceLayerInput& layer,
                                            const RowGeometry& geometry) const;
    void update_masks(std::span<const TraceLayerInput> layers, const RowGeometry& geometry);
    std::vector<PlacedMask> place_masks(std::span<const TraceLayerInput> drawn,
                                        const RowGeometry& geometry,
                                        std::vector<CompositeEntry>& key) const;
    std::size_t free_image(const RowGeometry& geometry);

    std::unordered_map<std::uint64_t, LayerMasks> layers_;
    std::shared_ptr<kui::ImageData> row_;  // the last image returned
    std::array<std::shared_ptr<kui::ImageData>, 2> images_;
    std::array<RowSpan, 2> painted_;  // the rows of each image that may hold pixels
    std::vector<CompositeEntry> composited_;
    std::uint64_t serial_ = 0;
    std::vector<std::uint64_t> used_;
    std::uint64_t rasterised_ = 0;
    RasterTimings timings_;
};

// Rasterises the masks of one layer for the given window, reusing the buffers of `recycled`;
// adds the time spent choosing the points to `decimation_ms` when given.
LayerMasks rasterise_layer(const TraceLayerInput& layer, const RowGeometry& geometry,
                           const MaskWindow& window, LayerMasks recycled = {},
                           double* decimation_ms = nullptr);

}  // namespace kelvanor::desk::traces
