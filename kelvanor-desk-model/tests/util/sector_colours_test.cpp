#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/util/sector_colours.hpp"

namespace kelvanor::desk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The rule stands in for the map's colours: 0 for "no comparison", else own over reference.
double rule(std::optional<SectorTimePair> pair) {
    return pair ? pair->own / pair->reference : 0.0;
}

TEST(SectorColours, OnlyUsableReferencesAreCompared) {
    const auto sectors =
        std::make_shared<const std::vector<SectorComparison>>(std::vector<SectorComparison>{
            {30.0, 20.0},          // compared
            {30.0, 0.0},           // a zero reference
            {30.0, -1.0},          // a negative reference
            {nan, 20.0},           // an own time that is not a number
            {30.0, inf},           // a reference without end
            {std::nullopt, 20.0},  // no own time
            {30.0, std::nullopt},  // no reference
        });
    EXPECT_EQ(collect_sector_colours(sectors, 0, 7, rule),
              (std::vector<double>{1.5, 0, 0, 0, 0, 0, 0}));
}

// One colour per index of the range, also past the list's end or without a list.
TEST(SectorColours, OneColourPerIndexOfTheRange) {
    const auto sectors = std::make_shared<const std::vector<SectorComparison>>(
        std::vector<SectorComparison>{{10.0, 20.0}, {40.0, 20.0}});
    EXPECT_EQ(collect_sector_colours(sectors, 1, 4, rule), (std::vector<double>{2.0, 0, 0}));
    EXPECT_EQ(collect_sector_colours(nullptr, 0, 2, rule), (std::vector<double>{0, 0}));
    EXPECT_TRUE(collect_sector_colours(sectors, 2, 1, rule).empty());
    EXPECT_TRUE(collect_sector_colours(sectors, 1, 1, rule).empty());
}

}  // namespace
}  // namespace kelvanor::desk
