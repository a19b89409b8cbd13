/*
 * Checks the numerical steps behind computed channels: splitting samples at time gaps,
 * differentiating, smoothing, and deriving yaw rate and accelerations from heading and speed.
 * Results are compared with values worked out by hand or, for smoothing, with smoothed_directly, a
 * plain version of the formula that the faster code must match. Missing samples keep their rows
 * throughout, so each output column lines up with its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fake_outing.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::FakeOuting;

// Makes a sequence without holes from coordinate and value pairs; tests insert nullopt themselves
// where a sample is missing.
PointSequence points(std::vector<std::pair<double, double>> xy) {
    PointSequence out;
    for (auto [x, y] : xy)
        out.push_back(CoordinatePoint{x, y});
    return out;
}

TEST(SplitAtGaps, TypicalStepsAndThresholds) {
    std::vector<double> few = {0, 1, 2, 10, 11};
    // The steps are 1, 1, 8 and 1, so only the 8 counts as a gap. Runs are half-open: {0, 3}
    // covers indexes 0 to 2.
    EXPECT_EQ(split_at_gaps(few), (std::vector<PointRun>{{0, 3}, {3, 5}}));
    // 0.01 s steps: the threshold is 0.25 s, so a 0.2 s hole stays in one run.
    std::vector<double> fine;
    for (int i = 0; i < 40; ++i)
        fine.push_back(i * 0.01);
    fine.push_back(fine.back() + 0.2);
    EXPECT_EQ(split_at_gaps(fine).size(), 1u);
    fine.push_back(fine.back() + 0.3);
    EXPECT_EQ(split_at_gaps(fine).size(), 2u);
    // All steps are 0 here, so a threshold taken from the typical step alone would be 0 too; equal
    // times must still form one run.
    std::vector<double> flat = {3, 3, 3};
    EXPECT_EQ(split_at_gaps(flat), (std::vector<PointRun>{{0, 3}}));
    EXPECT_TRUE(split_at_gaps({}).empty());
    std::vector<double> one = {5};
    EXPECT_EQ(split_at_gaps(one), (std::vector<PointRun>{{0, 1}}));
}

TEST(DifferentiatePoints, ParabolaEndsAndLonePoints) {
    // The ends use the slope to their one neighbour, (1 - 0) / 1 = 1 and (4 - 1) / 1 = 3, and the
    // middle gives (4 - 0) / 2 = 2. A lone point has no neighbour and so no slope.
    EXPECT_EQ(differentiate_points(points({{0, 0}, {1, 1}, {2, 4}})), (Column{1, 2, 3}));
    EXPECT_EQ(differentiate_points(points({{0, 1}, {2, 5}})), (Column{2, 2}));
    EXPECT_EQ(differentiate_points(points({{0, 1}})), (Column{std::nullopt}));
    PointSequence with_hole = points({{0, 0}, {1, 1}, {2, 4}});
    // The hole moves the last point to index 3, where its slope of 3 must appear, and the hole's
    // own row stays empty.
    with_hole.insert(with_hole.begin() + 1, std::nullopt);
    Column derivative = differentiate_points(with_hole);
    EXPECT_EQ(derivative[1], std::nullopt);
    EXPECT_EQ(derivative[3], 3.0);
    Column equal = differentiate_points(points({{0, 0}, {1, 1}, {1, 2}, {2, 3}}));
    // Two points share coordinate 1, so the step between them is 0. A difference of the outer
    // neighbours would be 2 / 1; the non-finite result shows that the single steps enter the
    // formula. The value is present, so callers must check for finiteness themselves.
    EXPECT_FALSE(std::isfinite(*equal[1]));
}

TEST(SmoothPoints, WidthFollowsTheAmount) {
    // A step smoothed: amount 0 (sigma 0.008235) leaves 10 Hz samples untouched,
    // amount 1 (sigma 0.6588) blends them; an amount of 2 acts as 1.
    PointSequence step;
    for (int i = 0; i < 40; ++i)
        step.push_back(CoordinatePoint{i * 0.1, i < 20 ? 0.0 : 1.0});
    // The window reaches 3.5 sigma, about 0.029 s, which is less than the 0.1 s spacing, so each
    // sample averages only itself.
    Column sharp = smooth_points(step, 0.0);
    EXPECT_DOUBLE_EQ(*sharp[19], 0.0);
    EXPECT_DOUBLE_EQ(*sharp[20], 1.0);
    // Here the window reaches about 2.3 s, or 23 samples to each side, so the step's edge is well
    // mixed.
    Column wide = smooth_points(step, 1.0);
    EXPECT_GT(*wide[19], 0.2);
    EXPECT_LT(*wide[20], 0.8);
    EXPECT_EQ(smooth_points(step, 2.0), wide);
}

// The smoothing formula written out term by term over each run's window.
Column smoothed_directly(const PointSequence& sequence, double amount) {
    // Holes are left out of x and y, and at keeps the original row of each point so that results
    // go back where they belong.
    std::vector<std::size_t> at;
    std::vector<double> x, y;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i]) {
            at.push_back(i);
            x.push_back(sequence[i]->coordinate);
            y.push_back(sequence[i]->value);
        }
    }
    // Amount 1 gives 0.1647 / 0.25 = 0.6588 s, amount 0 gives 0.1647 / 20 = 0.008235 s, and 0.5
    // lies between at about 0.074 s.
    const double sigma = 0.1647 / (0.25 * std::pow(80.0, 1.0 - amount));
    Column out(sequence.size());
    // Each run is averaged by itself, so values from one side of a gap do not leak into the other.
    for (PointRun run : split_at_gaps(x)) {
        for (std::size_t i = run.start; i < run.end; ++i) {
            double weighted = 0, total = 0;
            for (std::size_t k = run.start; k < run.end; ++k) {
                double d = x[k] - x[i];
                // The cutoff is part of the expected result: a weight at 3.5 sigma is still about
                // 0.002, so a wider window would give different numbers.
                if (x[k] < x[i] - 3.5 * sigma || x[k] > x[i] + 3.5 * sigma)
                    continue;
                double w = std::exp(-d * d / (2 * sigma * sigma));
                weighted += w * y[k];
                total += w;
            }
            // The point itself has weight 1, so total is at least 1 and the division is defined.
            out[at[i]] = weighted / total;
        }
    }
    return out;
}

TEST(SmoothPoints, MatchesTheFormulaOnEvenUnevenAndBrokenGrids) {
    struct Case {
        const char* name;
        double start;
        double jitter;  // seconds of deterministic timestamp noise
        bool holes;     // missing samples, a lone late sample and a gap
    };
    const Case cases[] = {
        {"even 60 Hz late in an hour", 3000.0, 0.0, false},
        {"even 60 Hz from zero", 0.0, 0.0, false},
        {"jittered logger clock", 100.0, 2e-4, false},
        {"holes, an offset sample and a gap", 10.0, 0.0, true},
    };
    // Each grid runs at a narrow, a middle and a wide amount, as a shortcut that suits even
    // spacing must still agree when the spacing is broken.
    for (const Case& c : cases) {
        PointSequence sequence;
        for (int i = 0; i < 3000; ++i) {
            double t = c.start + i / 60.0 + c.jitter * std::sin(i * 1.7);
            if (c.holes && i >= 2000)
                t += 1.0;  // a gap: a new run
            if (c.holes && i == 700)
                t += 0.004;  // one sample off the grid
            // The signal stays between 19.5 and 60.5, so the relative tolerance below does not
            // shrink towards zero.
            double v = 40 + 20 * std::sin(t / 3) + 0.5 * std::cos(t * 11);
            if (c.holes && i % 97 == 5)
                sequence.push_back(std::nullopt);
            else
                sequence.push_back(CoordinatePoint{t, v});
        }
        for (double amount : {0.0, 0.5, 1.0}) {
            Column fast = smooth_points(sequence, amount);
            Column exact = smoothed_directly(sequence, amount);
            ASSERT_EQ(fast.size(), exact.size());
            for (std::size_t i = 0; i < fast.size(); ++i) {
                // Presence is compared first, because the values are dereferenced next.
                ASSERT_EQ(fast[i].has_value(), exact[i].has_value()) << c.name << " row " << i;
                if (exact[i]) {
                    ASSERT_NEAR(*fast[i], *exact[i], 1e-9 * std::fabs(*exact[i]))
                        << c.name << " amount " << amount << " row " << i;
                }
            }
        }
    }
}

// A file's channel smoothed over its row times, read in place, gives what
// the same points give through the general path, with and without holes.
TEST(SmoothPoints, AFilesChannelSmoothsAsItsPointsDo) {
    std::vector<double> times;
    std::vector<std::optional<double>> full, holed;
    for (int i = 0; i < 1200; ++i) {
        // From row 900 on the times jump by 2 s, so both paths have to split the file there.
        double t = 500.0 + i / 60.0 + (i >= 900 ? 2.0 : 0.0);
        times.push_back(t);
        full.push_back(40 + 20 * std::sin(t / 3));
        holed.push_back(i % 13 == 4 ? std::nullopt : full.back());
    }
    TelemetryFile file = telemetry::testing::build(
        telemetry::testing::samples_with(times, {telemetry::testing::float_channel("v", full)}));
    FileOutingView view(file);
    for (const Column& values : {Column(full), Column(holed)}) {
        PointSequence points;
        for (std::size_t i = 0; i < times.size(); ++i) {
            points.push_back(values[i] ? std::optional(CoordinatePoint{times[i], *values[i]})
                                       : std::nullopt);
        }
        // The comparison has no tolerance, so reading in place must yield exactly the same doubles
        // as the general path.
        for (double amount : {0.0, 0.5, 1.0})
            EXPECT_EQ(smooth_channel(view, values, amount), smooth_points(points, amount));
    }
}

TEST(DerivedChannels, YawLateralAndHorizontal) {
    FakeOuting outing;
    outing.time_column = {0, 1, 2};
    // From 350 to 10 degrees the heading passes north, a turn of +20 and not -340, so the rate is
    // a steady 20 degrees per second.
    outing.base[BaseChannel::Heading] = {350, 10, 30};
    outing.base[BaseChannel::Speed] = {10, 10, 10};
    EXPECT_EQ(compute_yaw_rate(outing), (Column{20, 20, 20}));
    Column lateral = compute_lateral_g(outing);
    // Lateral acceleration is speed times yaw rate in radians, 10 * 20 * pi / 180, or about 3.49,
    // with no division by standard gravity.
    EXPECT_NEAR(*lateral[1], 10 * 20 * std::numbers::pi / 180, 1e-12);
    // A half turn could be read in either direction; the expected positive result fixes 180 as
    // +180 rather than -180.
    outing.base[BaseChannel::Heading] = {0, 180, 360};
    EXPECT_NEAR(*compute_lateral_g(outing)[0], 10 * std::numbers::pi, 1e-12);
    outing.base[BaseChannel::Speed] = {0, 3, 6};
    Column horizontal = compute_horizontal_g(outing);
    // At the middle row the speed is 3 and the yaw rate 180 degrees per second. Speed grows by 3
    // each second, which gives the 9 under the root.
    double lat = 3 * 180 * std::numbers::pi / 180;
    EXPECT_NEAR(*horizontal[1], std::sqrt(lat * lat + 9), 1e-9);
    // Two values cannot be matched to the outing's three times, so there is no result; with three
    // values there is one.
    EXPECT_EQ(smooth_channel(outing, Column{1, 2}, 0.5), std::nullopt);
    EXPECT_TRUE(smooth_channel(outing, Column{1, 2, 3}, 0.5));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
