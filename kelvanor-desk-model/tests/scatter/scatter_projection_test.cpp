/*
 * Checks how scatter samples become pixel points: each axis maps its value range onto a pixel
 * range, and a sample landing on the device pixel of the one before it is dropped. The last pixel
 * is passed in and out by reference, so a series can be projected in several calls without a
 * repeated point where they meet. Samples that an axis cannot place are skipped and leave that
 * pixel alone.
 */
#include "kelvanor-desk-model/scatter/scatter_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

// 0..100 onto 0..200 px on both axes.
const ScatterAxisProjection linear{.min = 0, .max = 100, .range_start = 0, .range_end = 200};

// Starts with a fresh last pixel on each call, so calls through this helper never affect one
// another.
std::vector<ScatterPoint> project(std::vector<ScatterSample> samples,
                                  ScatterAxisProjection x = linear,
                                  ScatterAxisProjection y = linear, float scale = 1.0F) {
    LastPixel last;
    return project_scatter_points(samples, x, y, scale, last);
}

TEST(ScatterProjection, AxesThatGiveNoSpanOrCannotTakeTheValueSkipTheSample) {
    ScatterAxisProjection flat = linear;
    flat.max = flat.min;
    // Keeps the minimum of 0, which has no finite logarithm, so the axis can place no sample at
    // all.
    ScatterAxisProjection log_from_zero = linear;
    log_from_zero.logarithmic = true;
    ScatterAxisProjection log = linear;
    log.min = 1;
    log.logarithmic = true;
    const std::vector<ScatterSample> samples = {{0, 10, 10}, {0, 50, 50}, {0, -1, 20}, {0, 0, 30}};
    EXPECT_TRUE(project(samples, flat).empty()) << "span 0";
    EXPECT_TRUE(project(samples, log_from_zero).empty()) << "logarithmic from 0";
    const auto placed = project(samples, log);
    ASSERT_EQ(placed.size(), 2u) << "values <= 0 skipped on a logarithmic axis";
    // On a range of 1 to 100, the value 10 lies halfway by logarithm, at 100 px; a linear axis
    // would put it near 18 px.
    EXPECT_NEAR(placed[0].x, 200 * std::log(10) / std::log(100), 1e-3) << "placed by logarithm";
}

TEST(ScatterProjection, InvertedAxesMapTheMinimumToTheRangeEnd) {
    ScatterAxisProjection inverted = linear;
    inverted.inverted = true;
    const auto points = project({{0, 0, 0}, {0, 100, 100}}, linear, inverted);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (ScatterPoint{0, 200}));
    EXPECT_EQ(points[1], (ScatterPoint{200, 0}));
}

TEST(ScatterProjection, SamplesOnThePixelOfTheOneBeforeAreNotEmitted) {
    // 0.1 value units are 0.2 px: three samples within one device pixel at scale 1.
    const std::vector<ScatterSample> close = {{0, 10.0, 10}, {0, 10.1, 10}, {0, 10.2, 10}};
    EXPECT_EQ(project(close).size(), 1u);
    EXPECT_EQ(project(close)[0].x, 20.0F) << "the first of them";
    // The positions 20, 20.2 and 20.4 px become 80, 80.8 and 81.6 device pixels, nearest to 80, 81
    // and 82. Cutting off the fraction would give 80 twice and lose a point.
    EXPECT_EQ(project(close, linear, linear, 4.0F).size(), 3u)
        << "0.8 device pixels apart at scale 4";
    EXPECT_EQ(project({{0, 10, 10}, {0, 30, 10}, {0, 10, 10}}).size(), 3u)
        << "a pixel visited again later is emitted again";
}

TEST(ScatterProjection, ACallContinuesFromTheLastPixelOfTheOneBefore) {
    LastPixel last;
    const std::vector<ScatterSample> first = {{0, 10, 10}};
    EXPECT_EQ(project_scatter_points(first, linear, linear, 1.0F, last).size(), 1u);
    EXPECT_EQ(last, (LastPixel{true, 20, 20}));
    EXPECT_TRUE(project_scatter_points(first, linear, linear, 1.0F, last).empty())
        << "no duplicate at the seam";
    // The second sample lies at 20.2 px, still on pixel 20. It would be emitted if the NaN sample
    // before it had cleared the last pixel.
    const std::vector<ScatterSample> gap = {{0, NAN, 10}, {0, 10.1, 10}};
    EXPECT_TRUE(project_scatter_points(gap, linear, linear, 1.0F, last).empty())
        << "a NaN sample leaves the last pixel as it was";
    EXPECT_EQ(last, (LastPixel{true, 20, 20}));
    LastPixel untouched;
    EXPECT_TRUE(project_scatter_points({}, linear, linear, 1.0F, untouched).empty());
    EXPECT_FALSE(untouched.present);
}

}  // namespace
}  // namespace kelvanor::desk
