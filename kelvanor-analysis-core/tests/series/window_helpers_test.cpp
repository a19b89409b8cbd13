// The small index and coordinate helpers the series and lap queries share.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "kelvanor-analysis-core/laps/sample_coordinates.hpp"
#include "kelvanor-analysis-core/series/window_indices.hpp"
#include "kelvanor-analysis-core/series/window_samples.hpp"

namespace kelvanor::analysis {
namespace {

using Indices = std::vector<std::uint64_t>;

TEST(WindowRelativeIndices, IndicesBeforeTheWindowAreLeftOutAndTheRestKeepTheirOrder) {
    // With the window starting at 10, rows 10, 12 and 25 become 0, 2 and 15. Rows 3 and 7 have to
    // be dropped before subtracting, since an unsigned 3 - 10 would wrap to a huge index. The
    // input need not be sorted.
    EXPECT_EQ(window_relative_indices({3, 10, 12, 7, 25}, 10), (Indices{0, 2, 15}));
    EXPECT_EQ(window_relative_indices({}, 10), Indices{});
    EXPECT_EQ(window_relative_indices({1, 2, 9}, 10), Indices{});
    EXPECT_EQ(window_relative_indices({40, 5}, 0), (Indices{40, 5}));
}

// The loop tests the optional, not the number in it, so a coordinate of 0.0 does not end it early.
std::vector<double> drained(SampleCoordinates coordinates) {
    std::vector<double> values;
    while (const auto value = coordinates.next()) {
        values.push_back(*value);
    }
    return values;
}

TEST(SampleCoordinates, ARangeMovesEachIndexByItsOffsetAndSkipsWithoutWalking) {
    EXPECT_EQ(drained(SampleCoordinates::of_range(2, 4, 0.5)),
              (std::vector<double>{2.5, 3.5, 4.5}));
    // Both ends of the range belong to it, and nth counts from zero: nth(2) is the last of the
    // three coordinates, and nth(3) is already past the end.
    EXPECT_EQ(SampleCoordinates::of_range(2, 4, 0.5).nth(1), 3.5);
    EXPECT_EQ(SampleCoordinates::of_range(2, 4, 0.5).nth(2), 4.5);
    EXPECT_EQ(SampleCoordinates::of_range(2, 4, 0.5).nth(3), std::nullopt);
    EXPECT_EQ(SampleCoordinates::of_range(2, 4, 0.5).nth(5), std::nullopt);
    EXPECT_TRUE(drained(SampleCoordinates::of_range(4, 2, 0.0)).empty());
    // A skip as long as the index space neither wraps nor walks.
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(SampleCoordinates::of_range(0, huge, 0.0).nth(huge), std::nullopt);
    auto after_skip = SampleCoordinates::of_range(0, 9, 0.25);
    // Calling nth also uses up the item it returns, so next continues at index 8 with 8.25.
    EXPECT_EQ(after_skip.nth(7), 7.25);
    EXPECT_EQ(after_skip.next(), 8.25);
}

TEST(LapToFileIndices, EachCoordinateIsMovedByTheLapsStart) {
    EXPECT_EQ(lap_to_file_indices({0.0, 0.5, 3.0}, 120.25),
              (std::vector<double>{120.25, 120.75, 123.25}));
    EXPECT_TRUE(lap_to_file_indices({}, 7.0).empty());
}

TEST(GatherByIndex, ItemsComeInTheOrderOfTheIndices) {
    const std::vector<double> items = {10, 11, 12, 13};
    // Index 3 is listed twice, so its item is copied twice. The result is as long as the index
    // list, not the item list.
    const std::vector<std::uint64_t> indices = {3, 0, 3, 1};
    EXPECT_EQ(gather_by_index<double>(indices, items), (std::vector<double>{13, 10, 13, 11}));
    EXPECT_TRUE(gather_by_index<double>({}, items).empty());
    const std::vector<std::uint64_t> outside = {0, 4};
    // With four items, index 4 is the first one outside. The call ends the process instead of
    // returning an error, so GoogleTest runs it in a child process.
    EXPECT_DEATH(gather_by_index<double>(outside, items), "outside its items");
}

}  // namespace
}  // namespace kelvanor::analysis
