/*
 * Cuts polylines, held as points with empty entries between runs, down to the stretches around the
 * points inside a clip rectangle. Points are kept whole, not cut at the edge, so a stretch carries
 * its outside neighbour at either end and the line still reaches the border.
 */
#include "kelvanor-desk/track_editor/clipped_runs.hpp"

#include <cstddef>

namespace kelvanor::desk {

namespace {

bool inside(kui::Point p, kui::Bounds clip) {
    return p.x >= clip.left() && p.x < clip.right() && p.y >= clip.top() && p.y < clip.bottom();
}

// Appends the kept runs of one unbroken run of points.
void clip_run(const std::vector<kui::Point>& run, kui::Bounds clip,
              std::vector<std::optional<kui::Point>>& out) {
    std::vector<kui::Point> current;
    const auto close = [&] {
        if (current.size() >= 2) {
            out.insert(out.end(), current.begin(), current.end());
            out.emplace_back(std::nullopt);
        }
        current.clear();
    };
    for (std::size_t i = 0; i < run.size(); ++i) {
        // For outside, outside, inside, the first point is pushed here, then dropped by close() as
        // a lone point, and the second starts the run.
        if (i == 0 || inside(run[i - 1], clip) || inside(run[i], clip)) {
            current.push_back(run[i]);
        } else if (i + 1 < run.size() && inside(run[i + 1], clip)) {
            // The segment coming in starts here.
            close();
            current.push_back(run[i]);
        }
    }
    close();
}

}  // namespace

std::vector<std::optional<kui::Point>> clip_runs(const std::vector<std::optional<kui::Point>>& runs,
                                                 kui::Bounds clip) {
    std::vector<std::optional<kui::Point>> out;
    std::vector<kui::Point> run;
    for (const auto& point : runs) {
        if (point) {
            run.push_back(*point);
            continue;
        }
        clip_run(run, clip, out);
        run.clear();
    }
    // The last run need not end in an empty entry, so it is flushed here.
    clip_run(run, clip, out);
    return out;
}

}  // namespace kelvanor::desk
