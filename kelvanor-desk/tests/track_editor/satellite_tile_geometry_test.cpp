/*
 * Checks where satellite tiles land in a view: their extent in metres on a sphere of radius
 * 6371000 m, and the snapping of their edges to device pixels.
 */
#include "kelvanor-desk/track_editor/satellite_tile_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

TEST(SatelliteTileGeometry, TheWholeWorldTileSpansEveryLongitudeAndTheMercatorLatitudes) {
    const kui::Bounds r = tile_view_rect({0, 0, 0}, 0.0, 0.0, {}, 1.0F);
    const double half_width_m = 180.0 * 6371000.0 * 3.14159265358979323846 / 180.0;
    const double half_height_m = 85.0511287798 * 111194.92664455874;
    // Half the width is 180 degrees of 111194.93 m, about 20,015,087 m; single-precision numbers
    // lie 2 apart there and 4 apart at twice that, which the tolerances allow for.
    EXPECT_NEAR(r.left(), -half_width_m, 2.0);
    EXPECT_NEAR(r.size.width, 2 * half_width_m, 4.0);
    EXPECT_NEAR(r.origin.y, -half_height_m, 2.0);  // the view's y here is the north metres
    EXPECT_NEAR(r.size.height, 2 * half_height_m, 4.0);
}

TEST(SatelliteTileGeometry, EdgesLieOnWholeDevicePixels) {
    // A zoom-17 tile near the reference, drawn turned and scaled.
    const widgets::MapAffine turned{
        .a = 0.37F, .b = 0.21F, .c = -0.21F, .d = 0.37F, .tx = 400.3F, .ty = 300.7F};
    const TileCoordinate tile{68620, 45590, 17};
    for (const float scale : {2.0F, 1.5F}) {
        const kui::Bounds r = tile_view_rect(tile, 48.86, 8.47, turned, scale);
        for (const float edge :
             {r.left(), r.top(), r.left() + r.size.width, r.top() + r.size.height}) {
            // Edges are in view points, so times the scale they must be whole: at 1.5 an edge at
            // 400.667 is device pixel 601.
            const float device = edge * scale;
            EXPECT_NEAR(device, std::round(device), 1e-2F) << scale << " " << edge;
        }
    }
    const kui::Bounds zero = tile_view_rect(tile, 48.86, 8.47, turned, 0.0F);
    EXPECT_TRUE(std::isfinite(zero.left()) && std::isfinite(zero.size.width))
        << "a scale of 0 snaps to the smallest step, never divides by zero";
}

}  // namespace
}  // namespace kelvanor::desk
