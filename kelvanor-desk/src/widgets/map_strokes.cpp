/*
 * Turns a lap's recorded path into screen points and strokes them. The functions share a list of
 * optional points in which an empty entry ends one run and the next point starts another:
 * screen_points builds such a list and stroke_runs paints it. shortened_run trims both ends of a
 * line, joining across empty entries.
 */
#include "kelvanor-desk/widgets/map_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

constexpr std::size_t points_per_run = 64;
constexpr float least_step_px = 0.75F;

}  // namespace

std::vector<std::optional<kui::Point>> screen_points(const LapPath& path,
                                                     const MapTransform& transform) {
    std::vector<std::optional<kui::Point>> out;
    out.reserve(path.points.size() / 2);
    std::optional<kui::Point> last;
    const MapProjection to_screen(transform);
    for (std::size_t i = 0; i < path.points.size(); ++i) {
        const auto& point = path.points[i];
        // A gap in the recording ends the run before the point.
        const bool breaks = i < path.breaks.size() && path.breaks[i];
        // The empty entry is added only while a run is open, so the list never starts with one or
        // holds two in a row. After a break the point itself carries on and opens the next run.
        if (!point || (breaks && last)) {
            if (last)
                out.emplace_back(std::nullopt);
            last.reset();
            if (!point)
                continue;
        }
        const kui::Point p = to_screen(*point);
        // Measured from the last point kept, so small steps add up: with x at 0, 0.5 and 1.0 and y
        // unchanged, the second is dropped and the third kept.
        if (last && std::abs(p.x - last->x) < least_step_px &&
            std::abs(p.y - last->y) < least_step_px)
            continue;
        out.emplace_back(p);
        last = p;
    }
    return out;
}

void stroke_runs(kui::Window& window, const std::vector<std::optional<kui::Point>>& points,
                 kui::Hsla colour, float width) {
    if (width <= 0.0F || colour.is_transparent())
        return;
    const kui::StrokeStyle style{.width = width,
                                 .cap = kui::LineCap::round,
                                 .join = kui::LineJoin::round,
                                 .dashes = {},
                                 .dash_offset = 0,
                                 .antialias = true};
    std::vector<kui::Point> run;
    const auto flush = [&] {
        // A single point makes no line; this also discards the joint left when a run ends exactly
        // on a full batch.
        if (run.size() >= 2)
            window.paint_stroke(kui::Path::polyline(run), colour, style);
        run.clear();
    };
    for (const auto& point : points) {
        if (!point) {
            flush();
            continue;
        }
        run.push_back(*point);
        // Long runs go out in batches: 100 points are stroked as 64 and then 37, the joint counted
        // in both. The joint is copied first because flush empties the run.
        if (run.size() == points_per_run) {
            const kui::Point joint = run.back();
            flush();
            run.push_back(joint);  // the next run starts where this one ended
        }
    }
    flush();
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
    // Written as a negated test so that a NaN length also returns the points untouched.
    if (line.size() < 2 || !(length > 0.0))
        return points;
    const double cut = std::min(static_cast<double>(by), length / 4.0);
    // Returns the point at that distance and the index of the vertex closing its segment.
    // Zero-length steps are passed over to avoid dividing by zero, and the last vertex serves if
    // rounding puts the distance past the end.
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
    // Keeps the vertices between the two cuts: points at 0, 10 and 20 with a cut of 4 become 4, 10
    // and 16.
    for (std::size_t i = first; i < last; ++i)
        out.emplace_back(line[i]);
    out.emplace_back(end);
    return out;
}

}  // namespace kelvanor::desk::widgets
