#include "kelvanor-desk/track_editor/satellite_tile_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

TEST(SatelliteTileGeometry, TheWholeWorldTileSpansEveryLongitudeAndTheMercatorLatitudes) {
    const kui::Bounds r = tile_view_rect({0, 0, 0}, 0.0, 0.0, {}, 1.0F);
    const double half_width_m = 180.0 * 6371000.0 * 3.14159265358979323846 / 180.0;
    const double half_height_m = 85.0511287798 * 111194.92664455874;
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
            const float device = edge * scale;
            EXPECT_NEAR(device, std::round(device), 1e-2F) << scale << " " << edge;
        }
    }
    const kui::Bounds zero = tile_view_rect(tile, 48.86, 8.47, turned, 0.0F);
    EXPECT_TRUE(std::isfinite(zero.left()) && std::isfinite(zero.size.width))
        << "a scale of 0 snaps to the smallest step, never divides by zero";
}

bool inside_rounded(const kui::Bounds& rect, float r, float px, float py) {
    const float cx = std::clamp(px, rect.left() + r, rect.left() + rect.size.width - r);
    const float cy = std::clamp(py, rect.top() + r, rect.top() + rect.size.height - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r + 1e-3F;
}

TEST(SatelliteTileGeometry, StripsFillTheRoundedRectangleAndNeverLeaveIt) {
    const kui::Bounds rect{{10, 20}, {100, 60}};
    EXPECT_EQ(rounded_rect_strips(rect, 0.0F, 1.0F).size(), 1u);
    EXPECT_EQ(rounded_rect_strips(rect, -3.0F, 1.0F).size(), 1u);
    const kui::Bounds flat{{0, 0}, {0, 10}};
    ASSERT_EQ(rounded_rect_strips(flat, 4.0F, 1.0F).size(), 1u);
    EXPECT_EQ(rounded_rect_strips(flat, 4.0F, 1.0F)[0].size.height, 10.0F);

    // A radius over half the width is half the width: no middle strip, and the outermost pixel
    // row of each corner is empty.
    const auto small = rounded_rect_strips({{0, 0}, {10, 10}}, 100.0F, 1.0F);
    EXPECT_EQ(small.size(), 8u);

    const auto strips = rounded_rect_strips(rect, 20.0F, 0.5F);
    ASSERT_FALSE(strips.empty());
    EXPECT_EQ(strips[0].top(), 40.0F) << "the middle strip comes first";
    EXPECT_EQ(strips[0].size.height, 20.0F);
    float area = 0;
    for (const kui::Bounds& s : strips) {
        area += s.size.width * s.size.height;
        for (const float x : {s.left(), s.left() + s.size.width})
            for (const float y : {s.top(), s.top() + s.size.height})
                EXPECT_TRUE(inside_rounded(rect, 20.0F, x, y)) << x << "," << y;
    }
    const float exact = 100.0F * 60.0F - (4.0F - 3.14159265F) * 20.0F * 20.0F;
    EXPECT_LT(area, exact);
    EXPECT_GT(area, exact - 2.0F * 100.0F * 0.5F * 2.0F) << "at most a pixel row lost per band";
}

}  // namespace
}  // namespace kelvanor::desk
