#include "kelvanor-desk-model/traces/flagged_positions.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::traces {
namespace {

TEST(CollectFlaggedPositions, CountsEntriesWhoseSampleIsFlagged) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> indices;
        std::vector<std::uint8_t> flags;
        std::uint64_t first_ordinal;
        std::vector<std::uint64_t> positions;
    };
    const Case cases[] = {
        {"one flagged", {4, 0, 9}, {0, 0, 0, 0, 1}, 0, {100}},
        {"beyond the flags is unflagged", {4, 0, 9}, {1, 1, 1, 1, 1}, 0, {100, 101}},
        {"ordinals start where told", {4, 0, 9}, {1, 1, 1, 1, 1}, 3, {103, 104}},
        {"no flags", {0, 1}, {}, 0, {}},
        {"no entries", {}, {1}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collect_flagged_positions(c.indices, c.flags, c.first_ordinal, 100), c.positions)
            << c.name;
}

}  // namespace
}  // namespace kelvanor::desk::traces
