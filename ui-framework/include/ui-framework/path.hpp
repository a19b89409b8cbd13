#pragma once
// Vector paths for canvases: filled shapes and strokes (with dashes) built of straight lines.

#include <vector>

#include "ui-framework/geometry.hpp"

namespace kui {

struct PathCommand {
    enum class Kind { move_to, line_to, close } kind;
    Point p;  // the end point
};

class Path {
  public:
    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& close();
    // A polyline through all points (the shape of a plotted channel).
    static Path polyline(const std::vector<Point>& points);

    const std::vector<PathCommand>& commands() const { return commands_; }
    bool empty() const { return commands_.empty(); }
    Bounds bounds() const;

  private:
    std::vector<PathCommand> commands_;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    Pixels width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    // Dash and gap lengths in pixels, alternating; empty for a solid line.
    std::vector<Pixels> dashes;
    Pixels dash_offset = 0;
    bool antialias = true;
};

}  // namespace kui
