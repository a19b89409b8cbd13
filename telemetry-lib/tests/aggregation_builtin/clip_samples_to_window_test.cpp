// A window's part of a series: the samples strictly inside it and, at each edge, the sample lying
// on it or the line between the two around it when both have values.
#include "telemetry-lib/aggregation/clip_samples_to_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(ClipSamplesToWindow, KeepsTheInsideAndAddsTheEdges) {
    using Samples = std::vector<TimedSample>;
    constexpr auto kNone = std::nullopt;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const Samples line{{0, 0}, {1, 10}, {2, 20}, {3, 30}};
    const Samples hole{{0, 0}, {1, kNone}, {2, 20}, {3, 30}};
    const struct {
        const char* name;
        const Samples& samples;
        double start, end;
        Samples expected;
    } cases[] = {
        {"interpolated edges", line, 0.5, 2.25, {{0.5, 5}, {1, 10}, {2, 20}, {2.25, 22.5}}},
        {"edges on samples", line, 1, 2, {{1, 10}, {2, 20}}},
        {"between two samples", line, 1.25, 1.75, {{1.25, 12.5}, {1.75, 17.5}}},
        {"a single instant", line, 1.5, 1.5, {{1.5, 15}}},
        {"an instant on a sample", line, 2, 2, {{2, 20}}},
        {"the whole series and more", line, -1, 9, line},
        {"before the series", line, -2, -1, {}},
        {"a neighbour without a value", hole, 0.5, 2.5, {{1, kNone}, {2, 20}, {2.5, 25}}},
        {"an edge on a sample without a value", hole, 1, 3, {{1, kNone}, {2, 20}, {3, 30}}},
        {"start after end", line, 2, 1, {}},
        {"an infinite bound", line, 0, kInf, {}},
        {"a bound that is not a number", line, NAN, 2, {}},
    };
    Samples out{{7, 7}};  // whatever the buffer held before is dropped
    for (const auto& c : cases) {
        clip_samples_to_window(std::span(c.samples), &TimedSample::time, c.start, c.end, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
