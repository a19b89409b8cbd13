#include "kelvanor-desk/widgets/map_strokes.hpp"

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
    for (std::size_t i = 0; i < path.points.size(); ++i) {
        const auto& point = path.points[i];
        // A gap in the recording ends the run before the point.
        const bool breaks = i < path.breaks.size() && path.breaks[i];
        if (!point || (breaks && last)) {
            if (last)
                out.emplace_back(std::nullopt);
            last.reset();
            if (!point)
                continue;
        }
        const kui::Point p = transform.to_screen(*point);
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
        if (run.size() == points_per_run) {
            const kui::Point joint = run.back();
            flush();
            run.push_back(joint);  // the next run starts where this one ended
        }
    }
    flush();
}

}  // namespace kelvanor::desk::widgets
