// Plots of a held source: the display and window limits at their edges, the
// window's offset rules, and reduced columns that keep what the raw samples show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/series/series_window.hpp"
#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using testing::built_file;

constexpr telemetry::ExecutionInstant no_deadline = telemetry::ExecutionInstant::max();

// The row figure in this message is checked against max_points, not against the window's row
// count, and the value figure against max_points times channels. Eight channels of 4096 points
// give exactly 32768.
const std::string display_limits =
    "Use 1–32 channels, 1–4096 rows and at most 32768 values. Narrow the range for a larger "
    "source.";
// This one applies to the window that is read: count times channels. Four channels of 2000000 rows
// reach exactly 8000000 values.
const std::string window_limits =
    "Use 1–32 channels, 1–2000000 rows and at most 8000000 values. Narrow the range for a larger "
    "source.";

// 100 rows of a sine with one missing stretch, at 10 Hz.
telemetry::TelemetryFile wave() {
    // Row i lies at 0.1 * i seconds, and rows 40 to 44 are missing. The tests below rely on these
    // numbers for their gap edges and timestamps.
    std::vector<double> times;
    std::vector<std::optional<double>> values;
    for (int i = 0; i < 100; ++i) {
        times.push_back(0.1 * i);
        values.push_back(i >= 40 && i < 45 ? std::nullopt : std::optional(std::sin(0.2 * i)));
    }
    return built_file(times, {{"wave", values}});
}

// The same channel name is repeated as often as asked, so a file with a single test channel can
// reach the channel limits. Repeated requests therefore count separately: 33 copies are refused.
application::Outcome plot(const telemetry::TelemetryFile& file, std::uint64_t offset,
                          std::uint64_t count, std::uint64_t max_points, std::size_t channels) {
    return plot_held_source(file.storage(), offset, count, max_points,
                            std::vector<telemetry::ChannelName>(channels, {"test", "wave"}),
                            standard_analysis_limits, no_deadline);
}

TEST(SeriesPlot, LimitsAreAcceptedAtTheirValueAndRefusedOneBeyond) {
    const telemetry::TelemetryFile file = wave();
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t count;
        std::uint64_t max_points;
        std::size_t channels;
        std::string message;  // empty: accepted
    };
    // Each limit is tried on both sides. For display values, 2048 * 16 = 32768 passes and 2049 *
    // 16 = 32784 does not; for window values, 250000 * 32 = 8000000 passes and 250001 * 32 =
    // 8000032 does not. The requested count is judged as given, not cut to the file first: 2000001
    // rows are refused although the file has only 100. One display point has its own message,
    // while zero points get the display limits.
    const std::vector<Case> cases = {
        {100, 4096, 8, ""},
        {100, 4097, 1, display_limits},
        {100, 2048, 16, ""},
        {100, 2049, 16, display_limits},
        {100, 16, 32, ""},
        {100, 2, 33, window_limits},
        {100, 2, 0, window_limits},
        {100, 1, 1, "Use at least two display points and an offset inside the snapshot."},
        {100, 0, 1, display_limits},
        {2'000'000, 16, 4, ""},
        {2'000'001, 2, 1, window_limits},
        {250'000, 16, 32, ""},
        {250'001, 16, 32, window_limits},
        {0, 2, 1, window_limits},
        {huge, 2, 2, window_limits},
    };
    for (const Case& c : cases) {
        const auto result = plot(file, 0, c.count, c.max_points, c.channels);
        const std::string label = std::to_string(c.count) + " rows, " +
                                  std::to_string(c.max_points) + " points, " +
                                  std::to_string(c.channels) + " channels";
        if (c.message.empty()) {
            EXPECT_TRUE(result) << label << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result) << label;
            EXPECT_EQ(result.error().code, application::ErrorCode::invalid_arguments) << label;
            EXPECT_EQ(result.error().message, c.message) << label;
        }
    }
}

TEST(SeriesPlot, TheWindowStartsInsideTheSnapshotAndEndsAtItsLastSample) {
    const telemetry::TelemetryFile file = wave();
    // An offset equal to the row count is still accepted and gives an empty window. The column is
    // present with empty values, and next_offset is null because nothing follows. One row further,
    // at 101, the offset is refused.
    const auto at_end = plot(file, 100, 10, 16, 1);
    ASSERT_TRUE(at_end) << at_end.error().message;
    EXPECT_EQ((*at_end)["original_count"], 0);
    EXPECT_TRUE((*at_end)["next_offset"].is_null());
    EXPECT_EQ((*at_end)["columns"][0]["values"], Json::array());

    const auto beyond = plot(file, 101, 10, 16, 1);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message, "Use an offset inside the snapshot.");

    // The window covers rows 20 to 49, so the next one starts at 50. The source count stays that
    // of the whole file, and indices are file rows, not positions within the window.
    const auto middle = plot(file, 20, 30, 4096, 1);
    ASSERT_TRUE(middle);
    EXPECT_EQ((*middle)["next_offset"], 50);
    EXPECT_EQ((*middle)["source_count"], 100);
    EXPECT_EQ((*middle)["columns"][0]["indices"].front(), 20);

    // Recorded names are matched by exact case, and the message joins system and name with two
    // colons.
    const auto cased = plot_held_source(file.storage(), 0, 10, 16, {{"test", "Wave"}},
                                        standard_analysis_limits, no_deadline);
    ASSERT_FALSE(cased);
    EXPECT_EQ(cased.error().message, "Recorded channel 'test::Wave' is unavailable.");

    // A value-initialised instant is a deadline that has already passed. The request itself is
    // valid, so the error code is limit_exceeded, not invalid_arguments.
    const auto late = plot_held_source(file.storage(), 0, 10, 16, {{"test", "wave"}},
                                       standard_analysis_limits, telemetry::ExecutionInstant{});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(late.error().message, "Analysis exceeded its execution slice. Narrow the range.");
}

TEST(SeriesPlot, AReducedColumnKeepsItsEndsGapEdgesAndExtremesAsRecorded) {
    const telemetry::TelemetryFile file = wave();
    const auto result = plot(file, 0, 100, 24, 1);
    ASSERT_TRUE(result) << result.error().message;
    const Json& column = (*result)["columns"][0];
    EXPECT_EQ(column["sparsified"], true);
    EXPECT_EQ(column["original_count"], 100);
    // The budget is an upper bound: the ends, gap edges and extremes checked below must all fit
    // within 24 of the 100 rows.
    EXPECT_LE(column["returned_count"].get<std::uint64_t>(), 24u);
    std::vector<std::uint64_t> kept;
    // The arrays indices, timestamps and values run in parallel: k is the position in the reply,
    // while index is the row in the file.
    for (std::size_t k = 0; k < column["indices"].size(); ++k) {
        const auto index = column["indices"][k].get<std::uint64_t>();
        kept.push_back(index);
        // Every kept row is the recorded sample, not an interpolated one.
        EXPECT_DOUBLE_EQ(column["timestamps"][k].get<double>(), 0.1 * static_cast<double>(index));
        if (index >= 40 && index < 45) {
            EXPECT_TRUE(column["values"][k].is_null()) << index;
        } else {
            EXPECT_DOUBLE_EQ(column["values"][k].get<double>(), std::sin(0.2 * index)) << index;
        }
    }
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    // Rows 0 and 99 are the ends. The pairs 39 and 40, and 44 and 45, hold the last row before and
    // the first row after each change between present and missing; losing one would move the gap's
    // edge in the plot.
    for (const std::uint64_t edge : {0, 39, 40, 44, 45, 99}) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), edge), kept.end()) << edge;
    }
    // The highest and lowest recorded values survive the reduction.
    std::uint64_t highest = 0;
    std::uint64_t lowest = 0;
    // Both searches start from row 0, which has a value, and strict comparison keeps the earlier
    // row on a tie. Gap rows are skipped because the sine there was never recorded. The result is
    // row 8 as the highest, sin(1.6) or about 0.9996, and row 55 as the lowest, sin(11), very
    // close to -1.
    for (std::uint64_t i = 0; i < 100; ++i) {
        if (i >= 40 && i < 45) {
            continue;
        }
        highest = std::sin(0.2 * i) > std::sin(0.2 * highest) ? i : highest;
        lowest = std::sin(0.2 * i) < std::sin(0.2 * lowest) ? i : lowest;
    }
    EXPECT_NE(std::find(kept.begin(), kept.end(), highest), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), lowest), kept.end());
}

// An integer column holds its value until the next sample: a reduced plot
// keeps both rows around every change, however the buckets fall, and writes
// the integers as recorded.
TEST(SeriesPlot, AnIntegerColumnKeepsBothRowsAroundEveryChange) {
    // A double holds every integer up to 2^53, but 2^53 + 1 rounds back to 2^53. If the reduction
    // compared values as doubles, the change at row 150 would vanish.
    constexpr std::int64_t large = std::int64_t{1} << 53;
    std::vector<double> times;
    std::vector<std::optional<std::int64_t>> gears;
    for (int i = 0; i < 200; ++i) {
        times.push_back(0.1 * i);
        // 1, 1, missing, missing, 2, then steady; then two neighbours that
        // meet in one float.
        gears.push_back(i == 2 || i == 3 ? std::nullopt
                        : i < 2          ? std::optional<std::int64_t>(1)
                        : i < 120        ? std::optional<std::int64_t>(2)
                        : i < 150        ? std::optional(large)
                                         : std::optional(large + 1));
    }
    const telemetry::TelemetryFile file = testing::built_columns_file(
        times, {{"gear", telemetry::ChannelValues::from_optional_ints(gears)}});
    const auto result = plot_held_source(file.storage(), 0, 200, 16, {{"test", "gear"}},
                                         standard_analysis_limits, no_deadline);
    ASSERT_TRUE(result) << result.error().message;
    const Json& column = (*result)["columns"][0];
    EXPECT_EQ(column["interpolation"], "previous");
    std::vector<std::uint64_t> kept;
    for (std::size_t k = 0; k < column["indices"].size(); ++k) {
        const auto index = column["indices"][k].get<std::uint64_t>();
        kept.push_back(index);
        // The comparison is made on JSON integers, so large and large + 1 stay distinct. Missing
        // rows must come back as null.
        EXPECT_EQ(column["values"][k], gears[index] ? Json(*gears[index]) : Json(nullptr)) << index;
    }
    // Besides the ends 0 and 199, these are the pairs around each change: 1 and 2, 3 and 4, 119
    // and 120, 149 and 150. Changes to and from a gap count like changes of value.
    for (const std::uint64_t edge : {0, 1, 2, 3, 4, 119, 120, 149, 150, 199}) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), edge), kept.end()) << edge;
    }
}

}  // namespace
}  // namespace kelvanor::analysis
