#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

constexpr std::size_t points_per_run = 64;
constexpr float smallest_scale = 1.1920929e-7F;

bool inside(kui::Point p, kui::Bounds clip) {
    return p.x >= clip.left() && p.x < clip.right() && p.y >= clip.top() && p.y < clip.bottom();
}

// One subpath in runs of at most `points_per_run` points. Two runs meet halfway along a segment:
// the line is straight there, so their flat ends meet edge to edge, every corner lies inside a
// run and keeps its join, and no stretch is painted twice (which a translucent line would show).
void stroke_subpath(kui::Window& window, const std::vector<kui::Point>& subpath, kui::Hsla colour,
                    const kui::StrokeStyle& style) {
    if (subpath.size() < 2)
        return;
    std::vector<kui::Point> run;
    run.reserve(points_per_run);
    run.push_back(subpath.front());
    for (std::size_t i = 1; i < subpath.size(); ++i) {
        const kui::Point from = subpath[i - 1];
        const kui::Point to = subpath[i];
        // A segment without length has no middle to cut at: the cut waits for the next one.
        if (run.size() + 1 >= points_per_run && i + 1 < subpath.size() &&
            (from.x != to.x || from.y != to.y)) {
            const kui::Point half{(from.x + to.x) / 2.0F, (from.y + to.y) / 2.0F};
            run.push_back(half);
            window.paint_stroke(kui::Path::polyline(run), colour, style);
            run.clear();
            run.push_back(half);
        }
        run.push_back(to);
    }
    window.paint_stroke(kui::Path::polyline(run), colour, style);
}

// Strokes one unbroken run, leaving out what lies wholly outside `clip`: a point is joined to the
// one before when either is inside; a point outside after one outside starts a new subpath when
// the line comes back in at the next point, so the segments crossing the edge are drawn.
void stroke_clipped(kui::Window& window, const std::vector<kui::Point>& run, kui::Bounds clip,
                    kui::Hsla colour, const kui::StrokeStyle& style) {
    std::vector<kui::Point> subpath;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (i == 0 || inside(run[i - 1], clip) || inside(run[i], clip)) {
            subpath.push_back(run[i]);
        } else if (i + 1 < run.size() && inside(run[i + 1], clip)) {
            stroke_subpath(window, subpath, colour, style);
            subpath.assign(1, run[i]);
        }
    }
    stroke_subpath(window, subpath, colour, style);
}

}  // namespace

bool within_device_pixel(kui::Point a, kui::Point b, float scale) {
    const float device_px = 1.0F / std::max(scale, smallest_scale);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy < device_px * device_px;
}

std::vector<std::optional<kui::Point>> screen_points(const LapPath& path,
                                                     const MapTransform& transform, float scale,
                                                     MissingPoint missing) {
    std::vector<std::optional<kui::Point>> out;
    out.reserve(path.points.size() / 2);
    std::optional<kui::Point> last;
    const MapProjection to_screen(transform);
    for (std::size_t i = 0; i < path.points.size(); ++i) {
        const auto& point = path.points[i];
        // The path keeps a gap's break for the next point that has a position.
        if (!point && missing == MissingPoint::skipped)
            continue;
        // A gap in the recording ends the run before the point.
        const bool breaks = i < path.breaks.size() && path.breaks[i];
        if (!point || (breaks && last)) {
            if (last)
                out.emplace_back(std::nullopt);
            last.reset();
            if (!point)
                continue;
        }
        const kui::Point p = to_screen(*point);
        // A point closer than that to the last one kept adds nothing to the line.
        if (last && within_device_pixel(*last, p, scale))
            continue;
        out.emplace_back(p);
        last = p;
    }
    return out;
}

void stroke_runs(kui::Window& window, const std::vector<std::optional<kui::Point>>& points,
                 kui::Hsla colour, float width, kui::Bounds clip) {
    if (width <= 0.0F || colour.is_transparent())
        return;
    // Flat ends, and corners cut square across: a miter limited to the line's own width is no
    // miter at all.
    const kui::StrokeStyle style{.width = width,
                                 .cap = kui::LineCap::butt,
                                 .join = kui::LineJoin::bevel,
                                 .dashes = {},
                                 .dash_offset = 0,
                                 .antialias = true};
    std::vector<kui::Point> run;
    for (const auto& point : points) {
        if (point) {
            run.push_back(*point);
            continue;
        }
        stroke_clipped(window, run, clip, colour, style);
        run.clear();
    }
    stroke_clipped(window, run, clip, colour, style);
}

std::vector<std::optional<kui::Point>> shortened_run(
    const std::vector<std::optional<kui::Point>>& points, float by) {
    std::vector<kui::Point> line;
    line.reserve(points.size());
    for (const auto& p : points)
        if (p)
            line.push_back(*p);
    double length = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    if (line.size() < 2 || !(length > 0.0))
        return points;
    const double cut = std::min(static_cast<double>(by), length / 4.0);
    const auto along = [&](double at) {
        double walked = 0.0;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double step = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
            if (walked + step >= at && step > 0.0) {
                const auto t = static_cast<float>((at - walked) / step);
                return std::pair{i, kui::Point{line[i - 1].x + t * (line[i].x - line[i - 1].x),
                                               line[i - 1].y + t * (line[i].y - line[i - 1].y)}};
            }
            walked += step;
        }
        return std::pair{line.size() - 1, line.back()};
    };
    const auto [first, start] = along(cut);
    const auto [last, end] = along(length - cut);
    std::vector<std::optional<kui::Point>> out{start};
    for (std::size_t i = first; i < last; ++i)
        out.emplace_back(line[i]);
    out.emplace_back(end);
    return out;
}

}  // namespace kelvanor::desk::widgets
