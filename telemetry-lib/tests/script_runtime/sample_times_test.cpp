/*
 * Checks that SampleTimes reads from a shared column as long as the pushed times repeat it from
 * the start, and holds times of its own after the first difference. Comparing data pointers tells
 * the two apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "telemetry-lib/scripting/execution/sample_times.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

TEST(SampleTimes, SharesTheColumnUntilATimeDiffersThenHoldsACopy) {
    // The repeated 1 matters: pushing 0, 1, 2 puts 2 at index 2, where the column holds 1, and so
    // ends the sharing.
    auto column = std::make_shared<const std::vector<double>>(std::vector<double>{0, 1, 1, 2, 3});
    struct Case {
        const char* name;
        std::vector<double> pushed;
        bool still_shared;
    };
    const std::vector<Case> cases = {
        {"the column's own times", {0, 1, 1, 2}, true},
        {"a merged row shifts the times", {0, 1, 2, 3}, false},
        {"more times than the column holds", {0, 1, 1, 2, 3, 4}, false},
        {"a first time of its own", {0.5, 1}, false},
    };
    for (const Case& c : cases) {
        SampleTimes times;
        times.share(column);
        // Room for more times than the column holds must not end the sharing by itself.
        times.reserve(8);
        for (double t : c.pushed)
            times.push_back(t);
        EXPECT_EQ(std::vector<double>(times.span().begin(), times.span().end()), c.pushed)
            << c.name;
        EXPECT_EQ(times.span().data() == column->data(), c.still_shared) << c.name;
    }
}

TEST(SampleTimes, KeepsItsOwnTimesWhenGivenAColumnLate) {
    // These times are held before the column arrives, although it starts with the same two.
    SampleTimes times(std::vector<double>{5, 6});
    times.share(std::make_shared<const std::vector<double>>(std::vector<double>{5, 6, 7}));
    times.push_back(7);
    EXPECT_EQ(std::vector<double>(times.span().begin(), times.span().end()),
              (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(times.back(), 7);
    EXPECT_EQ(times.size(), 3u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
