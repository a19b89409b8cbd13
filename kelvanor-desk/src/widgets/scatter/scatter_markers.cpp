/*
 * Builds a marker as corner offsets around the origin, scaled by the radius, then shifts them to
 * the centre as one closed path. The point image tests its coverage samples against the same
 * offsets, so an outline must stay convex with its corners in order.
 */
#include "kelvanor-desk/widgets/scatter/scatter_markers.hpp"

namespace kelvanor::desk {
namespace {

// Single-precision cos 45 degrees, and the triangle's lower corners as stored decimals.
constexpr float diagonal = 0.70710677F;
constexpr float square_half_side = 0.9F;
constexpr float triangle_circumradius = 1.3F;
constexpr float triangle_half_width = 0.866F;
constexpr float triangle_lower = 0.5F;
constexpr float diamond_half_diagonal = 1.25F;

void add_outline(kui::Path& path, const std::vector<kui::Point>& outline, kui::Point at) {
    // Needs at least one corner; marker_outline returns three or more for each shape.
    path.move_to({at.x + outline.front().x, at.y + outline.front().y});
    for (std::size_t i = 1; i < outline.size(); ++i)
        path.line_to({at.x + outline[i].x, at.y + outline[i].y});
    path.close();
}

}  // namespace

std::vector<kui::Point> marker_outline(ScatterMarkerShape shape, float r) {
    switch (shape) {
        case ScatterMarkerShape::square: {
            const float s = square_half_side * r;
            return {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
        }
        case ScatterMarkerShape::triangle: {
            // Negative y points up the screen: radius 10 puts the tip 13 above the centre and the
            // base 6.5 below it.
            const float c = triangle_circumradius * r;
            return {{0, -c},
                    {triangle_half_width * c, triangle_lower * c},
                    {-triangle_half_width * c, triangle_lower * c}};
        }
        case ScatterMarkerShape::diamond: {
            const float d = diamond_half_diagonal * r;
            return {{0, -d}, {d, 0}, {0, d}, {-d, 0}};
        }
        case ScatterMarkerShape::circle:
            break;
    }
    // The circle is an octagon, with corners at 10 and about 7.07 for radius 10; a value matching
    // no case ends here too.
    const float a = diagonal * r;
    return {{r, 0}, {a, a}, {0, r}, {-a, a}, {-r, 0}, {-a, -a}, {0, -r}, {a, -a}};
}

kui::Path marker_path(ScatterMarkerShape shape, kui::Point centre, float radius) {
    kui::Path path;
    add_outline(path, marker_outline(shape, radius), centre);
    return path;
}

}  // namespace kelvanor::desk
