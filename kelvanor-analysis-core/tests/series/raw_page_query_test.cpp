// Raw pages: the limits at their edges, the offset rules and the values as
// they were recorded.
#include "kelvanor-analysis-core/series/raw_page_query.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using testing::built_file;

// One text covers the row, channel and value limits, so the tests expect it whichever of the three
// is broken.
const std::string limits_text =
    "Use 1–32 channels, 1–4096 rows and at most 32768 values per raw page.";

// Level equals the row number except in rows 3, 4 and 5, which hold a missing value, a NaN and an
// infinity. Tests that read values rely on these positions.
telemetry::TelemetryFile ten_rows() {
    std::vector<double> times;
    std::vector<std::optional<double>> level;
    for (int i = 0; i < 10; ++i) {
        times.push_back(0.1 * i);
        level.push_back(i);
    }
    level[3] = std::nullopt;
    level[4] = std::numeric_limits<double>::quiet_NaN();
    level[5] = std::numeric_limits<double>::infinity();
    return built_file(times, {{"level", level}});
}

// Repeats one channel, so the channel limits can be tested on a file that has a single channel. A
// count of 0 gives an empty request.
std::vector<telemetry::ChannelName> level_channels(std::size_t count) {
    return std::vector<telemetry::ChannelName>(count, {"test", "level"});
}

TEST(RawPageQuery, LimitsAreAcceptedAtTheirValueAndRefusedOneBeyond) {
    const telemetry::TelemetryFile file = ten_rows();
    struct Case {
        std::uint64_t limit;
        std::size_t channels;
        bool accepted;
    };
    // Rows times channels may reach 32768: 4096 x 8 and 1024 x 32 are exactly that, while 1025 x
    // 32 = 32800 is refused although both factors are allowed. The product of the last case does
    // not fit in 64 bits, and it must still be refused.
    const std::vector<Case> cases = {
        {4096, 8, true},  {4096, 9, false},
        {1, 32, true},    {1, 33, false},
        {1024, 32, true}, {1025, 32, false},
        {0, 1, false},    {4097, 1, false},
        {1, 0, false},    {std::numeric_limits<std::uint64_t>::max(), 2, false},
    };
    for (const Case& c : cases) {
        const auto page = raw_page_query(file.storage(), 0, c.limit, level_channels(c.channels),
                                         standard_analysis_limits);
        EXPECT_EQ(page.has_value(), c.accepted) << c.limit << " rows, " << c.channels;
        // The error is read only when there is one; a page accepted by mistake has already failed
        // the expectation above.
        if (!c.accepted && !page) {
            EXPECT_EQ(page.error().code, application::ErrorCode::invalid_arguments);
            EXPECT_EQ(page.error().message, limits_text);
        }
    }
    // The limits come before the source: an offset far outside is not reached.
    const auto both =
        raw_page_query(file.storage(), 99, 4097, level_channels(1), standard_analysis_limits);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message, limits_text);
}

TEST(RawPageQuery, APageEndsAtTheLastSampleAndAnOffsetBeyondItIsRefused) {
    const telemetry::TelemetryFile file = ten_rows();
    // Rows 2 to 5 are returned, so the next page starts at 2 + 4 = 6. JSON has no NaN or infinity,
    // so rows 4 and 5 read null just like the missing row 3.
    const auto middle =
        raw_page_query(file.storage(), 2, 4, level_channels(1), standard_analysis_limits);
    ASSERT_TRUE(middle);
    EXPECT_EQ((*middle)["next_offset"], 6);
    EXPECT_EQ((*middle)["returned_count"], 4);
    EXPECT_EQ((*middle)["original_count"], 10);
    EXPECT_EQ((*middle)["columns"][0]["values"], Json::parse("[2, null, null, null]"));

    // An offset plus limit past the end, even past 64 bits, stops at the end.
    for (const std::uint64_t offset : {std::uint64_t{8}, std::uint64_t{9}}) {
        const auto tail = raw_page_query(file.storage(), offset, 4096, level_channels(1),
                                         standard_analysis_limits);
        ASSERT_TRUE(tail);
        EXPECT_EQ((*tail)["returned_count"], 10 - offset);
        // A null next_offset tells the reader that there are no more pages.
        EXPECT_TRUE((*tail)["next_offset"].is_null());
    }

    // An offset equal to the sample count gives an empty page, not an error. Both requested
    // columns are still listed, each with no values.
    const auto empty =
        raw_page_query(file.storage(), 10, 5, level_channels(2), standard_analysis_limits);
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)["returned_count"], 0);
    EXPECT_TRUE((*empty)["next_offset"].is_null());
    EXPECT_EQ((*empty)["timestamps"], Json::array());
    EXPECT_EQ((*empty)["discontinuities"], Json::array());
    ASSERT_EQ((*empty)["columns"].size(), 2u);
    EXPECT_EQ((*empty)["columns"][1]["values"], Json::array());

    // One row further is refused.
    const auto beyond =
        raw_page_query(file.storage(), 11, 5, level_channels(1), standard_analysis_limits);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message, "Raw page offset is outside this snapshot.");
}

TEST(RawPageQuery, ChannelsAreFoundByTheirExactNames) {
    const telemetry::TelemetryFile file = ten_rows();
    // Upper and lower case matter: level does not answer to Level.
    const auto cased =
        raw_page_query(file.storage(), 0, 5, {{"test", "Level"}}, standard_analysis_limits);
    ASSERT_FALSE(cased);
    EXPECT_EQ(cased.error().message, "Recorded channel 'test::Level' is unavailable.");
    // The first missing channel ends the page, whatever came before it.
    const auto second = raw_page_query(
        file.storage(), 0, 5, {{"test", "level"}, {"other", "level"}}, standard_analysis_limits);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Recorded channel 'other::level' is unavailable.");
}

}  // namespace
}  // namespace kelvanor::analysis
