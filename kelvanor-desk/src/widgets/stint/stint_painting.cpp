// Painting a stint frame. The trace view: the shown laps' bands, the lap separators, every lap's
// trace on its axis's scale (thinned to about four points per pixel column, the shown laps on top,
// each lap's line continuing from the previous lap's last point, along the track only across no
// gap), the cursor line of every shown lap, the lap labels above the plot and the x axis: a chart
// of times or distances with its unit, or the lap slots' numbers with their ticks along the track.
// The per-lap chart: one line per outing and channel, one point per lap (half transparent for
// partial laps, larger for shown laps) and the lap numbers with their ticks along the bottom, none
// crowding another.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/label_declutter.hpp"
#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "kelvanor-desk/widgets/stint/stint_line_gaps.hpp"
#include "kelvanor-desk/widgets/stint/stint_trace_caches.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;
namespace design = orsolt::ui::design;

constexpr double span_epsilon = 2.220446049250313e-16;
constexpr float band_alpha = 0.12F;
constexpr float partial_alpha = 0.5F;
// The card the graph fills rounds its lower corners by this much and cuts what lies in them.
constexpr float card_corner_px = 8.0F;

// Lengths of the design, given at the 14-pixel root.
struct Sizes {
    float r = 14.0F;
    float at(float design_px) const { return design_px * r / design::design_px_per_rem; }
};

struct XScale {
    double start = 0.0;
    double end = 1.0;
    float left = 0.0F;
    float width = 0.0F;
    float place(double x) const {
        const double span = end - start;
        if (!std::isfinite(x) || !std::isfinite(span) || !(span > span_epsilon))
            return NAN;
        return static_cast<float>(left + (x - start) / span * width);
    }
};

// A vertical stroke of the given width, dashed when given a pattern.
void vertical_line(kui::Window& window, float x, float top, float bottom, float width,
                   std::vector<float> dashes, kui::Hsla colour) {
    if (!std::isfinite(x) || !(bottom > top))
        return;
    kui::Path path;
    path.move_to({x, top}).line_to({x, bottom});
    kui::StrokeStyle stroke;
    stroke.width = width;
    stroke.dashes = std::move(dashes);
    window.paint_stroke(std::move(path), colour, std::move(stroke));
}

std::vector<float> dash_pattern(const design::DashPair& dash, const Sizes& sizes) {
    return {dash[0] * sizes.r, dash[1] * sizes.r};
}

struct Label {
    kui::ShapedLine line;
    float height = 0.0F;
};

Label shape(kui::App& app, const std::string& text, design::TypeRole role, kui::Hsla colour,
            const Sizes& sizes) {
    const auto& spec = design::design_type_spec(role);
    kui::Font font;
    font.family = kui::SharedString(spec.font_family);
    font.weight.value = static_cast<int>(spec.weight);
    const kui::TextRun run{.len = text.size(),
                           .font = font,
                           .color = colour,
                           .underline = false,
                           .underline_color = std::nullopt};
    return {app.text_system().shape_line(text, sizes.at(spec.size_px), std::span(&run, 1)),
            sizes.at(spec.line_height_px)};
}

void paint_label(kui::Window& window, const Label& label, kui::Point origin) {
    window.paint_shaped_line(label.line, origin, label.height);
}

// A polyline broken at every vertex that has no pixel.
void stroke_runs(kui::Window& window, const std::vector<kui::Point>& vertices, kui::Hsla colour,
                 float width) {
    kui::Path path;
    bool open = false;
    bool drawn = false;
    for (const kui::Point& p : vertices) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            open = false;
            continue;
        }
        if (open) {
            path.line_to(p);
            drawn = true;
        } else {
            path.move_to(p);
        }
        open = true;
    }
    if (drawn)
        window.paint_stroke(std::move(path), colour,
                            kui::StrokeStyle{.width = width,
                                             .cap = kui::LineCap::butt,
                                             .join = kui::LineJoin::miter,
                                             .dashes = {},
                                             .dash_offset = 0});
}

// The value axes' charts over the plot: every axis with a range, in axis order, taking its grid,
// step, grid colour, reference lines and value labels from its settings and its unit after its
// last value; the first axis's values at the left edge, every further axis's in its own column at
// the right.
std::vector<axis::AxisChart> value_axis_charts(const StintFrame& frame,
                                               const std::vector<StintAxisScale>& scales) {
    std::vector<axis::AxisChart> charts;
    std::size_t labelled = 0;
    for (std::size_t a = 0; a < scales.size() && a < frame.axis_charts.size(); ++a) {
        const StintAxisScale& scale = scales[a];
        if (scale.logarithmic == 2)
            continue;
        const ScatterChartSettings& settings = frame.axis_charts[a];
        axis::AxisChart chart;
        chart.step = settings.step;
        chart.reference_lines = settings.reference_lines;
        chart.color = settings.grid_color;
        chart.show_grid = settings.show_grid;
        if (a < frame.axis_units.size() && !frame.axis_units[a].empty())
            chart.unit = kui::SharedString(frame.axis_units[a]);
        chart.logarithmic_ticks = scale.logarithmic == 1;
        chart.scale = traces::AxisScale{.domain_start = scale.min,
                                        .domain_end = scale.max,
                                        .range_start = scale.pixel_start,
                                        .range_end = scale.pixel_end,
                                        .inverted = scale.inverted,
                                        .logarithmic = scale.logarithmic == 1};
        if (settings.values_on) {
            if (labelled == 0)
                chart.label_placement = axis::LeadingLabels{};
            else
                chart.label_placement = axis::StackedLabels{.index = labelled - 1};
            ++labelled;
        }
        charts.push_back(std::move(chart));
    }
    return charts;
}

void paint_axis_grids(const std::vector<axis::AxisChart>& charts, kui::Bounds plot,
                      kui::Window& window) {
    for (const axis::AxisChart& chart : charts)
        axis::paint_axis_grid(chart, plot, window);
}

// Reference lines with their tags and the value labels lie over the traces.
// `occupied` holds the x axis's label boxes, which the value axes' labels keep clear of.
void paint_axis_labels(const std::vector<axis::AxisChart>& charts, kui::Bounds plot,
                       kui::Bounds bounds, kui::Window& window, kui::App& app,
                       std::vector<kui::Bounds> occupied = {}) {
    for (const axis::AxisChart& chart : charts)
        axis::paint_reference_lines(chart, plot, window);
    axis::paint_axis_chart(charts, plot, bounds, std::move(occupied), window, app);
}

// ---- hover read-out

struct HoverCandidate {
    kui::Point at{};
    kui::Hsla colour{};
    double distance = 0.0;
    const StintDrawnLap* lap = nullptr;
    double value = 0.0;
    double stint_x = 0.0;  // where along the stint
    double lap_x = 0.0;    // where on its own lap
    std::size_t pair = 0;  // the series, as the frame's pairs list them
};

// The hovered value in its channel's precision followed by its display unit; empty when the
// series has no channel.
std::string hover_value_text(const StintFrame& frame, const HoverCandidate& hover) {
    if (hover.pair >= frame.value_formats.size() || !frame.value_formats[hover.pair].channel)
        return {};
    const StintValueFormat& format = frame.value_formats[hover.pair];
    std::string text = table_value_text(hover.value, format.channel);
    if (!format.unit.empty())
        text += " " + format.unit;
    return text;
}

// A distance along the x axis in kilometres, or in miles for the imperial unit system.
std::string distance_text(double metres, bool imperial, int decimals) {
    return imperial ? fmt::format("{:.{}f} mi", metres / 1609.344, decimals)
                    : fmt::format("{:.{}f} km", metres / 1000.0, decimals);
}

void paint_disc(kui::Window& window, kui::Point at, float radius, kui::Hsla colour) {
    window.paint_quad(
        kui::QuadPrimitive{.bounds = {{at.x - radius, at.y - radius}, {2 * radius, 2 * radius}},
                           .radii = kui::Corners<kui::Pixels>::all(radius),
                           .background = colour,
                           .border_color = colour,
                           .border_widths = kui::Edges<kui::Pixels>::all(0.0F)});
}

// The marker at the hovered point and a tooltip at the pointer, kept inside the bounds.
void paint_hover(kui::Window& window, kui::App& app, const StintFrame& frame,
                 const HoverCandidate& hover, kui::Point pointer, kui::Bounds bounds,
                 const std::string& second_line, const Sizes& sizes) {
    paint_disc(window, hover.at, sizes.at(5.5F), design::design_color("foreground"));
    paint_disc(window, hover.at, sizes.at(4.0F), hover.colour);
    const Label value =
        shape(app, hover_value_text(frame, hover), design::TypeRole::Number, hover.colour, sizes);
    const Label lap =
        shape(app, second_line, design::TypeRole::L2, design::design_color("support"), sizes);
    const float pad = sizes.at(8);
    const float offset = sizes.at(12);
    const kui::Size box{std::max(value.line.width(), lap.line.width()) + 2 * pad,
                        value.height + lap.height + pad};
    kui::Point origin{pointer.x + offset, pointer.y + offset};
    if (origin.x + box.width > bounds.right())
        origin.x = pointer.x - offset - box.width;
    if (origin.y + box.height > bounds.bottom())
        origin.y = pointer.y - offset - box.height;
    origin.x = std::max(origin.x, bounds.left());
    origin.y = std::max(origin.y, bounds.top());
    window.paint_quad(
        kui::QuadPrimitive{.bounds = {origin, box},
                           .radii = kui::Corners<kui::Pixels>::all(sizes.at(8)),
                           .background = design::design_color("app"),
                           .border_color = design::design_color("border"),
                           .border_widths = kui::Edges<kui::Pixels>::all(sizes.at(1))});
    paint_label(window, value, {origin.x + pad, origin.y + pad / 2});
    paint_label(window, lap, {origin.x + pad, origin.y + pad / 2 + value.height});
}

std::string lap_name(const StintDrawnLap& lap, const kui::App& app) {
    const auto view = lap_data(app, lap.handle);
    return view ? lap_kind_label(view->lap_type()) : std::string();
}

// The lap and channel whose value at the pointer's x lies nearest the pointer's height.
void paint_trace_hover(kui::Window& window, kui::App& app, const StintFrame& frame, const XScale& x,
                       const std::vector<StintAxisScale>& scales, kui::Bounds plot,
                       kui::Bounds bounds, const Sizes& sizes) {
    if (!frame.pointer || !plot.contains(*frame.pointer))
        return;
    const kui::Point pointer = *frame.pointer;
    const double from_left_px = static_cast<double>(pointer.x) - x.left;
    const double at = x.start + from_left_px / x.width * (x.end - x.start);
    std::optional<HoverCandidate> best;
    for (const auto& group : frame.groups) {
        for (const StintDrawnLap& lap : group) {
            if (!lap.span.present || at < lap.span.start || at > lap.span.end)
                continue;
            const double t = (at - lap.span.offset) / lap.span.scale;
            for (std::size_t k = 0; k < frame.pairs.size(); ++k) {
                const StintAxisScale& scale = scales[frame.pairs[k].axis];
                const auto& points = lap.points[k];
                if (scale.logarithmic == 2 || !points || points->empty())
                    continue;
                const auto index = stint_nearest_point(*points, t, scale);
                if (!index)
                    continue;
                const traces::SeriesPoint& nearest = (*points)[*index];
                const float y = scale.place(nearest.second);
                const double stint_x = nearest.first * lap.span.scale + lap.span.offset;
                const double distance = std::abs(y - pointer.y);
                if (!best || distance < best->distance)
                    best = HoverCandidate{.at = {x.place(stint_x), y},
                                          .colour = lap.colour,
                                          .distance = distance,
                                          .lap = &lap,
                                          .value = nearest.second,
                                          .stint_x = stint_x,
                                          .lap_x = t,
                                          .pair = k};
            }
        }
    }
    if (!best)
        return;
    vertical_line(window, pointer.x, plot.top(), plot.bottom(),
                  design::visualization_tokens().hover_width * sizes.r, {},
                  design::design_color("muted"));
    // The position is the hovered point's; in track distance each lap has a slot of its own, so
    // the distance is the lap's.
    const std::string position =
        frame.x_axis == telemetry::LapAxis::Time
            ? telemetry::format_lap_time(best->stint_x)
            : distance_text(frame.track_slots ? best->lap_x : best->stint_x, frame.imperial, 3);
    paint_hover(window, app, frame, *best, pointer, bounds,
                lap_name(*best->lap, app) + "  " + position, sizes);
    if (frame.hovered)
        *frame.hovered = best->lap->handle;
}

// The index in the frame's pairs of the per-lap series' axis and channel.
std::size_t pair_of(const StintFrame& frame, const StintPerLapSeries& series) {
    for (std::size_t k = 0; k < frame.pairs.size(); ++k)
        if (frame.pairs[k].axis == series.axis && frame.pairs[k].channel == series.channel)
            return k;
    return frame.pairs.size();
}

// ---- trace view

std::vector<kui::Point> lap_vertices(const std::vector<StintPoint2>& points, const XScale& x,
                                     const StintAxisScale& y) {
    std::vector<kui::Point> vertices;
    vertices.reserve(points.size());
    for (const StintPoint2& p : points)
        vertices.push_back({x.place(p.x), y.place(p.y)});
    return vertices;
}

void paint_traces(kui::Window& window, kui::App& app, const StintFrame& frame, const XScale& x,
                  const std::vector<StintAxisScale>& scales, float width) {
    // A frame without the view's caches (drawn on its own) thins into caches of its own.
    StintTraceCaches own;
    StintTraceCaches& caches = frame.caches ? *frame.caches : own;
    const StintPreparedTraces& prepared =
        prepare_stint_traces(frame, {x.start, x.end}, x.width, caches, app);
    const double gap = stint_gap_threshold((x.end - x.start) / std::max(1.0F, x.width));
    for (const bool shown_pass : {false, true}) {
        for (std::size_t g = 0; g < frame.groups.size(); ++g) {
            const auto& group = frame.groups[g];
            for (std::size_t k = 0; k < frame.pairs.size(); ++k) {
                const StintAxisScale& scale = scales[frame.pairs[k].axis];
                if (scale.logarithmic == 2)
                    continue;
                const StintPoint2* previous_end = nullptr;
                for (std::size_t i = 0; i < group.size(); ++i) {
                    const StintDrawnLap& lap = group[i];
                    const std::vector<StintPoint2>& points = prepared.points[g][k][i];
                    if (lap.shown == shown_pass && !points.empty()) {
                        // The line goes on from the previous lap's last point; in track distance
                        // only when this lap starts close enough after it.
                        const bool joined =
                            previous_end != nullptr &&
                            (!frame.track_slots || points.front().x - previous_end->x <= gap);
                        std::vector<StintPoint2> drawn;
                        drawn.reserve(points.size() + 1);
                        if (joined)
                            drawn.push_back(*previous_end);
                        drawn.insert(drawn.end(), points.begin(), points.end());
                        stroke_runs(window, lap_vertices(drawn, x, scale), lap.colour, width);
                    }
                    previous_end = points.empty() ? nullptr : &points.back();
                }
            }
        }
    }
}

// The lines between laps: in track distance at every whole slot boundary in sight, otherwise at
// each lap's start and after the last lap of each outing; one line per device pixel.
void paint_separators(kui::Window& window, const StintFrame& frame, const XScale& x, float top,
                      float bottom, const Sizes& sizes) {
    std::vector<double> positions;
    if (frame.track_slots) {
        for (double at = std::ceil(x.start); at <= std::floor(x.end); at += 1.0)
            positions.push_back(at);
    } else {
        for (const auto& group : frame.groups) {
            const StintDrawnLap* last = nullptr;
            for (const StintDrawnLap& lap : group)
                if (lap.span.present) {
                    positions.push_back(lap.span.start);
                    last = &lap;
                }
            if (last != nullptr)
                positions.push_back(last->span.end);
        }
    }
    const design::ResolvedVisualization& tokens = design::visualization_tokens();
    const kui::Hsla colour =
        design::design_color("support").opacity(std::clamp(tokens.sector_opacity, 0.0F, 1.0F));
    const float scale = window.scale_factor();
    std::set<long> drawn;
    for (const double at : positions) {
        if (!(at >= x.start && at <= x.end))
            continue;
        const float pixel = x.place(at);
        if (!std::isfinite(pixel) || !drawn.insert(std::lround(pixel * scale)).second)
            continue;
        vertical_line(window, pixel, top, bottom, tokens.sector_width * sizes.r,
                      dash_pattern(tokens.sector_dash, sizes), colour);
    }
}

std::vector<kui::Bounds> paint_lap_axis(const std::vector<StintTick>& ticks, const XScale& x,
                                        kui::Bounds area, kui::Window& window, kui::App& app,
                                        const Sizes& sizes);

// The x axis's chart over the part in sight: lap times in seconds, or distances in kilometres
// (miles for the imperial unit system), the unit after the last value.
axis::AxisChart x_axis_chart(const StintFrame& frame, const XScale& x) {
    const bool time = frame.x_axis == telemetry::LapAxis::Time;
    const double per_unit = time ? 1.0 : frame.imperial ? 1609.344 : 1000.0;
    axis::AxisChart chart;
    chart.orientation = axis::AxisOrientation::Horizontal;
    chart.label_placement = axis::LeadingLabels{};
    chart.scale = traces::AxisScale{.domain_start = x.start / per_unit,
                                    .domain_end = x.end / per_unit,
                                    .range_start = x.left,
                                    .range_end = x.left + x.width};
    chart.unit = kui::SharedString(time ? "s" : frame.imperial ? "mi" : "km");
    return chart;
}

// Along the track each lap slot is named by the number of a lap in it, or a dash when only
// unnumbered laps lie there. Every lap has its slot (its span's offset), even one without data.
std::map<std::int64_t, std::string> slot_tick_labels(const StintFrame& frame) {
    std::map<std::int64_t, std::string> labels;
    for (const auto& group : frame.groups)
        for (const StintDrawnLap& lap : group) {
            if (!std::isfinite(lap.span.offset))
                continue;
            const auto slot = static_cast<std::int64_t>(std::llround(lap.span.offset));
            if (lap.label && *lap.label != stint_dash_label)
                labels[slot] = *lap.label;
            else
                labels.try_emplace(slot, stint_dash_label);
        }
    return labels;
}

struct LapLabelItem {
    std::string text;
    kui::Hsla colour;
    double from = 0.0;
    double to = 0.0;
};

// The lap labels of the header band: along the track one per slot in sight (the first label of
// its laps that is not a dash), otherwise one per lap with a label over the part of it in sight.
std::vector<LapLabelItem> lap_label_items(const StintFrame& frame, const XScale& x) {
    const kui::Hsla support = design::design_color("support");
    std::vector<LapLabelItem> items;
    if (!frame.track_slots) {
        for (const auto& group : frame.groups)
            for (const StintDrawnLap& lap : group)
                if (lap.span.present && lap.label)
                    items.push_back({.text = *lap.label,
                                     .colour = lap.shown ? lap.shown_colour : support,
                                     .from = std::max(lap.span.start, x.start),
                                     .to = std::min(lap.span.end, x.end)});
        return items;
    }
    struct Slot {
        std::optional<std::string> text;
        std::optional<kui::Hsla> shown_colour;
    };
    std::map<std::int64_t, Slot> slots;
    for (const auto& group : frame.groups)
        for (const StintDrawnLap& lap : group) {
            if (!lap.span.present || !std::isfinite(lap.span.offset))
                continue;
            Slot& slot = slots[static_cast<std::int64_t>(std::llround(lap.span.offset))];
            if (lap.label && (!slot.text || *slot.text == stint_dash_label))
                slot.text = *lap.label;
            if (lap.shown && !slot.shown_colour)
                slot.shown_colour = lap.shown_colour;
        }
    for (const auto& [at, slot] : slots)
        if (slot.text)
            items.push_back({.text = *slot.text,
                             .colour = slot.shown_colour.value_or(support),
                             .from = std::max(static_cast<double>(at), x.start),
                             .to = std::min(static_cast<double>(at) + 1.0, x.end)});
    return items;
}

// Each label centred over its part of the x axis, drawn only when it fits there, inside the
// bounds, and keeps 2/7 r from every label drawn before it.
void paint_lap_labels(kui::Window& window, kui::App& app, const StintFrame& frame, const XScale& x,
                      kui::Bounds bounds, const Sizes& sizes) {
    const float spacing = sizes.r * 2.0F / 7.0F;
    std::vector<kui::Bounds> drawn;
    for (const LapLabelItem& item : lap_label_items(frame, x)) {
        const float x0 = x.place(item.from);
        const float x1 = x.place(item.to);
        if (!(x1 > x0))
            continue;
        const Label label = shape(app, item.text, design::TypeRole::Axis, item.colour, sizes);
        const float width = label.line.width();
        const kui::Bounds box{{(x0 + x1 - width) / 2.0F, bounds.top() + sizes.r / 7.0F},
                              {width, label.height}};
        if (width > x1 - x0 || box.left() < bounds.left() || box.right() > bounds.right() ||
            box.bottom() > bounds.bottom())
            continue;
        const bool crowded = std::any_of(drawn.begin(), drawn.end(), [&](const kui::Bounds& b) {
            return box.left() < b.right() + spacing && b.left() < box.right() + spacing &&
                   box.top() < b.bottom() + spacing && b.top() < box.bottom() + spacing;
        });
        if (crowded)
            continue;
        paint_label(window, label, box.origin);
        drawn.push_back(box);
    }
}

void paint_trace_view(kui::Bounds bounds, kui::Window& window, kui::App& app,
                      const StintFrame& frame, const Sizes& sizes) {
    if (!frame.full_range || bounds.size.width <= 1.0F) {
        if (frame.geometry)
            frame.geometry->reset();
        return;
    }
    const design::ResolvedVisualization& tokens = design::visualization_tokens();
    const float top = bounds.top() + sizes.r * 9.0F / 7.0F;
    const kui::Bounds plot{{bounds.left(), top}, {bounds.size.width, bounds.bottom() - top}};
    const StintRange visible = shown_stint_range(*frame.full_range, frame.view_window);
    if (frame.geometry)
        *frame.geometry = StintTraceGeometry{.left = plot.left(),
                                             .width = plot.size.width,
                                             .full = *frame.full_range,
                                             .visible = visible};
    const XScale x{.start = visible.first,
                   .end = visible.second,
                   .left = plot.left(),
                   .width = plot.size.width};
    const auto scales =
        stint_axis_scales(frame.axes, frame.axis_ranges, plot.top(), plot.size.height);
    // Bands of the shown laps, the axes' grids, then the separators between laps over them.
    for (const auto& group : frame.groups) {
        for (const StintDrawnLap& lap : group) {
            if (!lap.shown || !lap.span.present)
                continue;
            const float x0 = x.place(std::max(lap.span.start, x.start));
            const float x1 = x.place(std::min(lap.span.end, x.end));
            if (x1 > x0)
                window.fill({{x0, bounds.top()}, {x1 - x0, bounds.size.height}},
                            lap.shown_colour.opacity(band_alpha));
        }
    }
    std::vector<axis::AxisChart> charts = value_axis_charts(frame, scales);
    paint_axis_grids(charts, plot, window);
    paint_separators(window, frame, x, bounds.top(), plot.bottom(), sizes);
    // A trace beyond a manual limit runs on into the band of lap labels, up to the graph's edge.
    paint_traces(window, app, frame, x, scales, tokens.trace_width * sizes.r);
    // Cursor lines of the shown laps.
    for (const auto& group : frame.groups) {
        for (const StintDrawnLap& lap : group) {
            if (!lap.span.present || !lap.shown)
                continue;
            const double at = (frame.cursor - lap.cursor_origin) * lap.span.scale + lap.span.offset;
            if (at >= lap.span.start && at <= lap.span.end)
                vertical_line(window, x.place(at), plot.top(), plot.bottom(),
                              tokens.cursor_width * sizes.r,
                              dash_pattern(tokens.cursor_dash, sizes), lap.shown_colour);
        }
    }
    paint_lap_labels(window, app, frame, x, bounds, sizes);
    // Along the track the x axis names the lap slots, its labels kept clear of by the value axes';
    // otherwise it is a chart of its own among the value axes'.
    std::vector<kui::Bounds> lap_boxes;
    if (frame.track_slots)
        lap_boxes = paint_lap_axis(build_lap_ticks(slot_tick_labels(frame), x.start, x.end,
                                                   lap_tick_step({x.start, x.end})),
                                   x, bounds, window, app, sizes);
    else
        charts.push_back(x_axis_chart(frame, x));
    paint_axis_labels(charts, plot, bounds, window, app, std::move(lap_boxes));
    paint_trace_hover(window, app, frame, x, scales, plot, bounds, sizes);
}

// ---- per-lap chart

// The lap-number labels along the bottom of `area`, each right of its tick (left of it where it
// would pass the right edge), raised above the card's rounded corner where it would reach into
// one; a label that would crowd one placed before it is left out with its tick. Returns the
// boxes of the labels drawn.
std::vector<kui::Bounds> paint_lap_axis(const std::vector<StintTick>& ticks, const XScale& x,
                                        kui::Bounds area, kui::Window& window, kui::App& app,
                                        const Sizes& sizes) {
    std::vector<Label> labels;
    std::vector<kui::Bounds> boxes;
    for (const StintTick& tick : ticks) {
        Label label =
            shape(app, tick.label, design::TypeRole::Axis, design::design_color("muted"), sizes);
        const float at = x.place(tick.position);
        const float width = label.line.width();
        float left = at + sizes.at(3);
        if (left + width > area.right())
            left = at - sizes.at(3) - width;
        float bottom = area.bottom() - sizes.at(1);
        if (left < area.left() + card_corner_px || left + width > area.right() - card_corner_px)
            bottom = std::min(bottom, area.bottom() - card_corner_px);
        boxes.push_back({{left, bottom - label.height}, {width, label.height}});
        labels.push_back(std::move(label));
    }
    const float scale = std::max(window.scale_factor(), 1e-6F);
    const float tick_width =
        std::max(1.0F, std::round(design::visualization_tokens().grid_width * sizes.r * scale)) /
        scale;
    const kui::Hsla divider = design::visualization_tokens().divider;
    std::vector<kui::Bounds> kept;
    for (const std::size_t i : declutter_labels(boxes, area, sizes.r / 7.0F)) {
        const float at = x.place(ticks[i].position);
        if (!std::isfinite(at))
            continue;
        const float tick_left = std::round(at * scale - tick_width * scale / 2.0F) / scale;
        const float tick_height = sizes.at(6);
        window.fill({{tick_left, area.bottom() - tick_height}, {tick_width, tick_height}}, divider);
        paint_label(window, labels[i], boxes[i].origin);
        kept.push_back(boxes[i]);
    }
    return kept;
}

void paint_per_lap_view(kui::Bounds bounds, kui::Window& window, kui::App& app,
                        const StintFrame& frame, const Sizes& sizes) {
    const StintPerLapChart& chart = frame.chart;
    if (!chart.x_range)
        return;
    const float inset = sizes.at(8);
    const StintRange range = widen_per_lap_range(*chart.x_range, bounds.size.width, inset);
    const kui::Bounds plot{{bounds.left(), bounds.top() + inset},
                           {bounds.size.width, bounds.size.height - 2 * inset}};
    const XScale x{
        .start = range.first, .end = range.second, .left = plot.left(), .width = plot.size.width};
    const auto scales =
        stint_axis_scales(frame.axes, frame.axis_ranges, plot.top(), plot.size.height);
    const std::vector<axis::AxisChart> charts = value_axis_charts(frame, scales);
    paint_axis_grids(charts, plot, window);
    std::optional<HoverCandidate> hover;
    for (const StintPerLapSeries& series : chart.series) {
        const StintAxisScale& scale = scales[series.axis];
        if (scale.logarithmic == 2)
            continue;
        std::vector<kui::Point> line;
        for (const StintPoint2& v : series.line)
            line.push_back({x.place(v.x), scale.place(v.y)});
        stroke_runs(window, line, frame.group_line_colours[series.group],
                    design::visualization_tokens().trace_width * sizes.r);
        // Shown laps last, so their larger points lie on top.
        std::vector<const StintPerLapPoint*> points;
        for (const StintPerLapPoint& point : series.points)
            points.push_back(&point);
        const auto& laps = frame.groups[series.group];
        std::stable_sort(points.begin(), points.end(), [&](const auto* a, const auto* b) {
            return !laps[a->lap_index].shown && laps[b->lap_index].shown;
        });
        for (const StintPerLapPoint* point : points) {
            const StintDrawnLap& lap = laps[point->lap_index];
            const kui::Point at{x.place(point->x), scale.place(point->value)};
            if (!std::isfinite(at.x) || !std::isfinite(at.y))
                continue;
            if (frame.pointer) {
                const double distance =
                    std::hypot(at.x - frame.pointer->x, at.y - frame.pointer->y);
                if (distance <= sizes.at(10) && (!hover || distance < hover->distance))
                    hover = HoverCandidate{.at = at,
                                           .colour = lap.colour,
                                           .distance = distance,
                                           .lap = &lap,
                                           .value = point->value,
                                           .lap_x = 0.0,
                                           .pair = pair_of(frame, series)};
            }
            const float radius = sizes.at(lap.shown ? 4.0F : 2.5F);
            kui::Hsla colour = lap.colour;
            if (point->partial)
                colour.a = std::clamp(colour.a * partial_alpha, 0.0F, 1.0F);
            window.paint_quad(kui::QuadPrimitive{
                .bounds = {{at.x - radius, at.y - radius}, {2 * radius, 2 * radius}},
                .radii = kui::Corners<kui::Pixels>::all(radius),
                .background = colour,
                .border_color = colour,
                .border_widths = kui::Edges<kui::Pixels>::all(0.0F)});
        }
    }
    // The lap axis first, so that the value axes' labels keep clear of its labels.
    std::vector<kui::Bounds> lap_labels = paint_lap_axis(
        build_lap_ticks(chart.tick_labels, range.first, range.second, lap_tick_step(range)), x,
        bounds, window, app, sizes);
    paint_axis_labels(charts, plot, bounds, window, app, std::move(lap_labels));
    if (hover && frame.pointer) {
        paint_hover(window, app, frame, *hover, *frame.pointer, bounds, lap_name(*hover->lap, app),
                    sizes);
        if (frame.hovered)
            *frame.hovered = hover->lap->handle;
    }
}

}  // namespace

kui::Canvas stint_canvas(std::shared_ptr<const StintFrame> frame) {
    return kui::canvas(
        [frame = std::move(frame)](kui::Bounds bounds, kui::Window& window, kui::App& app) {
            const Sizes sizes{window.rem_size()};
            if (frame->hovered)
                frame->hovered->reset();  // each paint finds the hovered lap again
            window.push_content_mask(bounds);
            if (frame->show == wr::StintShow::per_lap) {
                // The per-lap chart offers no navigation along x.
                if (frame->geometry)
                    frame->geometry->reset();
                paint_per_lap_view(bounds, window, app, *frame, sizes);
            } else {
                paint_trace_view(bounds, window, app, *frame, sizes);
            }
            window.pop_content_mask();
        });
}

}  // namespace kelvanor::desk::widgets
