#include "kelvanor-desk-model/traces/trace_raster.hpp"

#include "kelvanor-desk-model/traces/row_composite.hpp"
#include "traces/narrow_lines.hpp"
#include "traces/thin_lines.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace kelvanor::desk::traces {
namespace {

constexpr std::uint64_t kMaxBudget = 8192;
constexpr double kFillThreshold = 0.03;
constexpr float kRootRem = 14.0f;
// Wide strokes are drawn in short runs: one long wide path is many times slower to stroke.
constexpr std::size_t kWideRunPoints = 64;

bool wants_fill(const TraceLayerInput& layer) {
    return layer.fill_opacity > kFillThreshold && layer.style != LineStyle::Points;
}

float width_factor(bool compact) {
    return compact ? 0.5f : 1.0f;
}

AxisScale device_scale(AxisScale scale, float factor) {
    scale.range_start *= factor;
    scale.range_end *= factor;
    return scale;
}

// The x scale of a mask covering [start, end] of the domain, one device pixel per column.
AxisScale window_scale(const AxisScale& row_x, double start, double end, int mask_width) {
    AxisScale scale = row_x;
    scale.domain_start = start;
    scale.domain_end = end;
    scale.range_start = 0.0f;
    scale.range_end = static_cast<float>(mask_width);
    return scale;
}

// Draws with an antialiasing painter into the cleared mask. The painter draws row by row into a
// scratch image that is then copied into the mask's columns: drawn transposed, its
// antialiasing would not give the same pixels.
void paint_into(AlphaMask& mask, const std::function<void(QPainter&)>& draw) {
    thread_local std::vector<std::uint8_t> scratch;
    scratch.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    {
        QImage image(scratch.data(), mask.width, mask.height, mask.width, QImage::Format_Alpha8);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        draw(painter);
    }
    copy_rows_into(mask, scratch);
}

void stroke_segments(QPainter& painter, std::span<const ScreenSegment> segments, bool wide) {
    QPolygonF line;
    for (const ScreenSegment& segment : segments) {
        line.clear();
        for (const ScreenPoint& p : segment) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            const QPointF q(p.x, p.y);
            if (!line.isEmpty() && line.back() == q)
                continue;
            line.push_back(q);
            if (wide && static_cast<std::size_t>(line.size()) >= kWideRunPoints) {
                painter.drawPolyline(line);
                // The next run starts one segment back, so the bend at the run's last point
                // gets its join instead of two flat caps.
                line = QPolygonF{line[line.size() - 2], q};
            }
        }
        if (line.size() >= 2)
            painter.drawPolyline(line);
        else if (line.size() == 1)
            painter.drawPoint(line.front());
    }
}

void mark_points(QPainter& painter, std::span<const ScreenSegment> segments, float radius) {
    QPainterPath path;
    for (const ScreenSegment& segment : segments) {
        for (const ScreenPoint& p : segment) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            QPolygonF octagon;
            for (int k = 0; k < 8; ++k) {
                const double angle = k * M_PI / 4.0;
                octagon << QPointF(p.x + radius * std::cos(angle), p.y + radius * std::sin(angle));
            }
            path.addPolygon(octagon);
            path.closeSubpath();
        }
    }
    painter.fillPath(path, QColor(0, 0, 0, 255));
}

void fill_segments(QPainter& painter, std::span<const ScreenSegment> segments, float baseline) {
    if (!std::isfinite(baseline))
        return;
    QPainterPath path;
    for (const ScreenSegment& segment : segments) {
        if (segment.empty())
            continue;
        QPolygonF area;
        area << QPointF(segment.front().x, baseline);
        for (const ScreenPoint& p : segment)
            area << QPointF(p.x, p.y);
        area << QPointF(segment.back().x, baseline);
        path.addPolygon(area);
        path.closeSubpath();
    }
    painter.fillPath(path, QColor(0, 0, 0, 255));
}

void draw_stroke(AlphaMask& mask, const TraceLayerInput& layer, const RowGeometry& geometry,
                 std::span<const ScreenSegment> segments) {
    const float rem_px = geometry.rem * geometry.scale_factor;
    const float factor = width_factor(layer.compact);
    const float width = geometry.trace_width / kRootRem * rem_px * factor;
    if (layer.style == LineStyle::Solid && width <= kThinLineWidth) {
        for (const ScreenSegment& segment : segments)
            draw_thin_polyline(mask, segment, std::min(width, 1.0f));
        return;
    }
    if (layer.style == LineStyle::Solid && width < kStrokedLineWidth) {
        for (const ScreenSegment& segment : segments)
            draw_narrow_polyline(mask, segment, width);
        return;
    }
    paint_into(mask, [&](QPainter& painter) {
        if (layer.style == LineStyle::Points) {
            mark_points(painter, segments, layer.point_radius * factor / kRootRem * rem_px);
            return;
        }
        QPen pen(QColor(0, 0, 0, 255), width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (layer.style == LineStyle::Dashed && width > 0.0f)
            pen.setDashPattern({rem_px * 3.0f / 7.0f / width, rem_px * 2.0f / 7.0f / width});
        painter.setPen(pen);
        stroke_segments(painter, segments, width > 1.0f);
    });
}

// The masks still show the series: unchanged since, or grown only by appends whose points all
// lie outside the window the masks cover (a live lap growing beyond the view).
bool same_drawn_points(const LayerMasks& m, const LapSeries& series) {
    if (m.series_changes == series.change_count())
        return true;
    const auto& points = series.points();
    if (m.series_rewritten_at != series.rewritten_at() || points.size() < m.points_drawn)
        return false;
    if (points.size() == m.points_drawn)
        return true;
    const double lo = std::min(m.window_start, m.window_end);
    const double hi = std::max(m.window_start, m.window_end);
    // Appended points lie after every earlier one: the first new and the last tell for all.
    return points[m.points_drawn].first > hi || points.back().first < lo;
}

bool same_shape(const LayerMasks& m, const TraceLayerInput& layer, const RowGeometry& g) {
    return m.series == layer.series && same_drawn_points(m, *layer.series) &&
           m.style == layer.style &&
           (layer.style != LineStyle::Points || m.point_radius == layer.point_radius) &&
           m.with_fill == wants_fill(layer) && m.compact == layer.compact && m.y == layer.y &&
           m.geometry.width_px == g.width_px && m.geometry.height_px == g.height_px &&
           m.geometry.scale_factor == g.scale_factor && m.geometry.rem == g.rem &&
           m.geometry.trace_width == g.trace_width && m.x.logarithmic == layer.x.logarithmic &&
           !layer.x.logarithmic && m.x.inverted == layer.x.inverted &&
           m.x.range_start == layer.x.range_start && m.x.range_end == layer.x.range_end;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One point per device pixel of the width, 2 to 8192.
std::uint64_t device_pixel_budget(float width, float scale_factor) {
    const float device = width * scale_factor;
    if (!std::isfinite(device) || device <= 0.0f)
        return 2;
    return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(device)), 2, kMaxBudget);
}

double span_of(const AxisScale& x) {
    return x.domain_end - x.domain_start;
}

// The budget for `points` device pixels: halved in compact mode, never below 2.
std::uint64_t budget_for(std::uint64_t points, bool compact) {
    return compact ? std::max<std::uint64_t>(points / 2, 2) : points;
}

}  // namespace

std::uint64_t point_budget(float width, float scale_factor, bool compact) {
    return budget_for(device_pixel_budget(width, scale_factor), compact);
}

std::uint64_t window_point_budget(float width, float scale_factor, bool compact) {
    return budget_for(2 * device_pixel_budget(width, scale_factor), compact);
}

LayerMasks rasterise_layer(const TraceLayerInput& layer, const RowGeometry& geometry,
                           const MaskWindow& window, LayerMasks recycled, double* decimation_ms) {
    const double window_start = window.start;
    const double window_end = window.end;
    LayerMasks masks;
    masks.stroke = std::move(recycled.stroke);
    masks.fill = std::move(recycled.fill);
    masks.decimation = std::move(recycled.decimation);
    masks.x = layer.x;
    masks.y = layer.y;
    masks.series = layer.series;
    masks.series_changes = layer.series->change_count();
    masks.series_rewritten_at = layer.series->rewritten_at();
    masks.points_drawn = layer.series->points().size();
    masks.style = layer.style;
    masks.point_radius = layer.point_radius;
    masks.with_fill = wants_fill(layer);
    masks.compact = layer.compact;
    masks.geometry = geometry;
    masks.window_start = window_start;
    masks.window_end = window_end;
    const double span = span_of(layer.x);
    const double share = span != 0.0 ? (window_end - window_start) / span : 1.0;
    const int width = std::max(1, static_cast<int>(std::lround(geometry.width_px * share)));
    const AxisScale x_row = device_scale(layer.x, geometry.scale_factor);
    masks.window_origin_px = x_row.to_screen(layer.x.inverted ? window_end : window_start);
    if (!std::isfinite(masks.window_origin_px))
        masks.window_origin_px = 0.0f;
    const AxisScale x = window_scale(layer.x, window_start, window_end, width);
    const AxisScale y = device_scale(layer.y, geometry.scale_factor);
    // The panning window: twice the view's budget over twice its width.
    const float view_width = std::abs(layer.x.range_end - layer.x.range_start);
    const std::uint64_t budget =
        window.panning ? window_point_budget(view_width, geometry.scale_factor, layer.compact)
                       : point_budget(view_width, geometry.scale_factor, layer.compact);
    const auto decimation_start = std::chrono::steady_clock::now();
    const auto segments =
        layer.series->decimate_into(x, y, budget, layer.compact, masks.decimation);
    if (decimation_ms)
        *decimation_ms += milliseconds(std::chrono::steady_clock::now() - decimation_start);
    if (layer.style != LineStyle::Invisible) {
        clear_mask(masks.stroke, width, geometry.height_px);
        draw_stroke(masks.stroke, layer, geometry, segments);
    } else {
        masks.stroke = AlphaMask{};
        masks.stroke.width = width;
        masks.stroke.height = geometry.height_px;
    }
    if (masks.with_fill) {
        clear_mask(masks.fill, width, geometry.height_px);
        const float baseline = y.to_screen(y.logarithmic ? y.domain_start : 0.0);
        paint_into(masks.fill,
                   [&](QPainter& painter) { fill_segments(painter, segments, baseline); });
    }
    return masks;
}

// Which window a layer's masks must cover now; nothing when the cached masks serve.
std::optional<MaskWindow> TraceRowRaster::window_needed(const TraceLayerInput& layer,
                                                        const RowGeometry& geometry) const {
    const auto found = layers_.find(layer.layer_id);
    const double start = layer.x.domain_start;
    const double end = layer.x.domain_end;
    if (found != layers_.end() && same_shape(found->second, layer, geometry)) {
        const LayerMasks& m = found->second;
        const double span = span_of(layer.x);
        const bool same_span = std::abs(span - span_of(m.x)) <= 1e-10 * std::abs(span);
        if (same_span && m.window_start <= start && end <= m.window_end)
            return std::nullopt;  // inside the cached window: translated when composited
        if (same_span && std::isfinite(span) && span > 0.0)
            return MaskWindow{start - span / 2.0, end + span / 2.0, true};  // panning
    }
    return MaskWindow{start, end};
}

// The layers are drawn one after another on this thread. Spread over threads, one row's layers
// cost more CPU time than they save wall time: every thread waits to be woken, and the composite
// then fetches each mask from the core that drew it. A page's rows run side by side on the
// raster pool instead.
void TraceRowRaster::update_masks(std::span<const TraceLayerInput> layers,
                                  const RowGeometry& geometry) {
    timings_.decimation_ms = 0.0;
    timings_.drawing_ms = 0.0;
    for (const TraceLayerInput& layer : layers) {
        const auto window = window_needed(layer, geometry);
        if (!window)
            continue;
        auto found = layers_.find(layer.layer_id);
        LayerMasks recycled = found != layers_.end() ? std::move(found->second) : LayerMasks{};
        double decimation_ms = 0.0;
        const auto start = std::chrono::steady_clock::now();
        LayerMasks masks =
            rasterise_layer(layer, geometry, *window, std::move(recycled), &decimation_ms);
        timings_.decimation_ms += decimation_ms;
        timings_.drawing_ms +=
            milliseconds(std::chrono::steady_clock::now() - start) - decimation_ms;
        masks.serial = ++serial_;
        layers_.insert_or_assign(layer.layer_id, std::move(masks));
        ++rasterised_;
    }
}

// A row image nobody else holds, to composite into: the window keeps the last frame's image
// until it paints the next, so two buffers take turns instead of fresh memory every frame.
// Each buffer remembers which of its rows may hold pixels, so clear rows stay untouched.
std::size_t TraceRowRaster::free_image(const RowGeometry& geometry) {
    auto free = [&](std::size_t k) { return !images_[k] || images_[k].use_count() == 1; };
    const std::size_t slot = free(0) ? 0 : free(1) ? 1 : 0;  // both held: the first is replaced
    auto& image = images_[slot];
    if (!image || image.use_count() > 1) {
        image = std::make_shared<kui::ImageData>();
    }
    if (image->width != geometry.width_px || image->height != geometry.height_px)
        // Another size: its old pixels lie anywhere, and fresh memory is clear.
        painted_[slot] = image->rgba.empty() ? RowSpan{} : RowSpan{0, geometry.height_px};
    image->width = geometry.width_px;
    image->height = geometry.height_px;
    image->rgba.resize(static_cast<std::size_t>(image->width) * image->height * 4);
    row_ = image;
    return slot;
}

std::vector<PlacedMask> TraceRowRaster::place_masks(std::span<const TraceLayerInput> drawn,
                                                    const RowGeometry& geometry,
                                                    std::vector<CompositeEntry>& key) const {
    std::vector<PlacedMask> placed;
    key.clear();
    for (const TraceLayerInput& layer : drawn) {
        const LayerMasks& masks = layers_.at(layer.layer_id);
        // Where the window's left edge lies on the row now.
        const AxisScale x_row = device_scale(layer.x, geometry.scale_factor);
        float origin = x_row.to_screen(layer.x.inverted ? masks.window_end : masks.window_start);
        if (!std::isfinite(origin))
            origin = masks.window_origin_px;
        const int offset = static_cast<int>(std::lround(origin));
        if (masks.with_fill) {
            const float fill_alpha = static_cast<float>(std::clamp(layer.fill_opacity, 0.0, 1.0));
            placed.push_back(
                {&masks.fill, offset, {premultiplied(layer.colour.with_alpha(fill_alpha))}});
            key.push_back({masks.serial, true, offset, placed.back().tint.full});
        }
        if (layer.style != LineStyle::Invisible) {
            placed.push_back({&masks.stroke, offset, {premultiplied(layer.colour)}});
            key.push_back({masks.serial, false, offset, placed.back().tint.full});
        }
    }
    return placed;
}

std::shared_ptr<const kui::ImageData> TraceRowRaster::render(
    std::span<const TraceLayerInput> layers, const RowGeometry& geometry) {
    used_.clear();
    std::vector<TraceLayerInput> drawn;
    for (const TraceLayerInput& layer : layers) {
        if (!layer.series || layer.series->points().empty())
            continue;
        if (layer.style == LineStyle::Invisible && !wants_fill(layer))
            continue;
        drawn.push_back(layer);
        used_.push_back(layer.layer_id);
    }
    const auto start = std::chrono::steady_clock::now();
    update_masks(drawn, geometry);
    const auto masks_done = std::chrono::steady_clock::now();
    std::vector<CompositeEntry> key;
    std::vector<PlacedMask> placed = place_masks(drawn, geometry, key);
    // The same masks at the same places in the same colours: the last image stands as it is.
    const bool unchanged = row_ && row_->width == geometry.width_px &&
                           row_->height == geometry.height_px && key == composited_;
    if (!unchanged) {
        const std::size_t slot = free_image(geometry);
        for (PlacedMask& mask : placed)
            mask.tint = tint_of(mask.tint.full);  // the table, only for a composite
        composite_columns(*row_, placed, 0, row_->width, painted_[slot]);
        painted_[slot] = covered_rows(placed, row_->height);
        composited_ = std::move(key);
    }
    timings_.masks_ms = milliseconds(masks_done - start);
    timings_.composite_ms = milliseconds(std::chrono::steady_clock::now() - masks_done);
    return row_;
}

void TraceRowRaster::drop_unused() {
    std::erase_if(layers_, [&](const auto& entry) {
        return std::find(used_.begin(), used_.end(), entry.first) == used_.end();
    });
}

}  // namespace kelvanor::desk::traces
