// A wide stroke visits only the rows and the spans of a row that each of its pieces may cover: no
// pixel the piece covers may lie outside them, or the stroke would lose it.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/wide_stroke_geometry.hpp"

using namespace kui::detail;

namespace {

// The pixels around `centre` (within `radius`) with a coverage above zero that the rows and the
// spans leave out.
template <class Coverage, class Span>
int pixels_left_out(DevicePoint origin, DevicePoint centre, float radius, RowRange rows,
                    Coverage&& coverage, Span&& span) {
    const int top = static_cast<int>(std::floor(centre.y - radius)) - 2;
    const int bottom = static_cast<int>(std::ceil(centre.y + radius)) + 2;
    const int left = static_cast<int>(std::floor(centre.x - radius)) - 2;
    const int right = static_cast<int>(std::ceil(centre.x + radius)) + 2;
    const auto [first_row, last_row] = range_rows(rows, top, bottom);
    int missed = 0;
    for (int row = top; row <= bottom; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        const auto [first_col, last_col] = span_columns(span(py - origin.y), origin.x, left, right);
        for (int col = left; col <= right; ++col) {
            if (!(coverage(static_cast<float>(col) + 0.5f, py) > 0))
                continue;
            missed += row < first_row || row > last_row || col < first_col || col > last_col;
        }
    }
    return missed;
}

DevicePoint direction(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

// Directions along and just off the axes (where a side stops depending on x), and between.
const std::vector<double> stroke_directions = {
    0, 1e-5, 3e-4, 0.5, 30, 45, 89.9999, 90, 90.5, 135, 180, 200, 269.99, 270, 300.7, 359.999};

TEST(WideStrokeGeometry, EveryPixelASegmentsBodyCoversLiesInTheRowsAndSpansItVisits) {
    // From between pixel centres and from one (its ends and sides then pass through centres).
    for (const DevicePoint start : {DevicePoint{40.37F, 52.81F}, DevicePoint{40.5F, 52.5F}})
        for (const double degrees : stroke_directions)
            for (const float length : {0.05F, 0.75F, 1.3F, 7.0F, 60.0F})
                for (const float half : {1.6F, 5.0F, 31.5F})
                    for (const bool flat : {false, true}) {
                        const DevicePoint u = direction(degrees);
                        const Segment s{.a = start,
                                        .ux = u.x,
                                        .uy = u.y,
                                        .length = length,
                                        .flat_start = flat,
                                        .flat_end = flat};
                        const Sides sides = body_sides(s, half);
                        const DevicePoint middle{start.x + u.x * length / 2,
                                                 start.y + u.y * length / 2};
                        EXPECT_EQ(
                            pixels_left_out(
                                s.a, middle, length / 2 + half + 2, body_rows(s, half),
                                [&](float px, float py) { return body_coverage(s, half, px, py); },
                                [&](float qy) { return sides.span(qy); }),
                            0)
                            << degrees << " degrees, length " << length << ", half width " << half
                            << (flat ? ", flat ends" : "");
                    }
}

TEST(WideStrokeGeometry, EveryPixelAJoinOrARoundCapCoversLiesInTheRowsAndSpansItVisits) {
    // Turns from almost straight (a sliver; a join straighter still is left out) to a cap
    // (turning right back).
    const std::vector<double> turns = {0.1, 0.5, 3, 30, 60, 90, 120, 179.9, 180, -0.5, -45, -150};
    // Centred between pixel centres and on one.
    for (const DevicePoint centre : {DevicePoint{61.37F, 33.25F}, DevicePoint{61.5F, 33.5F}})
        for (const double degrees : stroke_directions)
            for (const double turn : turns)
                for (const float half : {1.6F, 5.0F, 31.5F}) {
                    const DevicePoint a = direction(degrees), b = direction(degrees + turn);
                    // A cap's wedge is the half disc beyond the end: from `a` back the other way.
                    const RoundPart part = turn == 180 ? RoundPart{centre, a.x, a.y, -a.x, -a.y}
                                                       : RoundPart{centre, a.x, a.y, b.x, b.y};
                    const Sides sides = round_sides(part);
                    EXPECT_EQ(
                        pixels_left_out(
                            centre, centre, half + 2, round_rows(part, half),
                            [&](float px, float py) { return round_coverage(part, half, px, py); },
                            [&](float qy) { return sides.span(qy, round_across(half, qy)); }),
                        0)
                        << degrees << " degrees turning by " << turn << ", half width " << half;
                }
}

}  // namespace
