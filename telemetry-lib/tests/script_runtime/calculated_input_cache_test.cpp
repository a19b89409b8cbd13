// The per-lap cache of calculated inputs and its byte budget.
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/execution/calculated_input_cache.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// The returned callback fills a column with count ones and adds one to *calls each time it runs,
// so a test can tell a cached answer from a computed one.
CalculatedInputCache::Compute series_of(std::size_t count, int* calls = nullptr) {
    return [count, calls]() -> std::expected<std::optional<Column>, ScriptError> {
        if (calls)
            ++*calls;
        Column series(count, 1.0);
        series.shrink_to_fit();
        return series;
    };
}

TEST(CalculatedInputCache, BudgetPaysForOneHundredSamplesOnce) {
    // A column entry is an optional double of 16 bytes, so 100 samples cost 1600 and the first
    // series leaves the budget at exactly 0.
    auto budget = std::make_shared<std::uint64_t>(1600);
    CalculatedInputCache cache(budget);
    int calls = 0;
    auto first = cache.get_or_compute(0, "speed", 100, series_of(100, &calls));
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->size(), 100u);
    EXPECT_EQ(*budget, 0u);
    // Cached: neither computed nor charged again.
    auto again = cache.get_or_compute(0, "speed", 100, series_of(100, &calls));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(calls, 1);
    // A second series does not fit; the first stays.
    auto second = cache.get_or_compute(0, "brake", 100, series_of(100, &calls));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().fmt(), "script exceeded the native calculated input storage limit");
    EXPECT_EQ(calls, 1) << "refused before computing";
    EXPECT_EQ(cache.size(), 1u);
    // Entering another lap gives the first lap's bytes back.
    cache.evict_other_laps(1);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(*budget, 1600u);
    EXPECT_TRUE(cache.get_or_compute(1, "brake", 100, series_of(100)));
}

TEST(CalculatedInputCache, RefusalsAndUnlimitedUse) {
    struct Case {
        const char* what;
        std::uint64_t budget;
        std::size_t expected;
        std::size_t computed;
        bool fits;
    };
    // Row by row: 100 entries of 16 bytes need 1600, one more than 1599; 101 computed entries need
    // 1616 although only 10 were announced; SIZE_MAX / 8 entries times 16 does not fit in 64 bits;
    // 10 entries need exactly 160.
    const Case cases[] = {
        {"announced count too large", 1599, 100, 10, false},
        {"computed series larger than announced", 1600, 10, 101, false},
        {"count whose byte size overflows", 1600, SIZE_MAX / 8, 1, false},
        {"exact fit", 160, 10, 10, true},
    };
    for (const Case& c : cases) {
        CalculatedInputCache cache(std::make_shared<std::uint64_t>(c.budget));
        auto got = cache.get_or_compute(0, "x", c.expected, series_of(c.computed));
        EXPECT_EQ(got.has_value(), c.fits) << c.what;
    }
    // Without a budget nothing is refused; a missing channel is kept empty.
    CalculatedInputCache unlimited;
    // SIZE_MAX entries have no representable byte size, yet the request passes because the
    // announced count matters only against a budget; the 1000 computed samples are what gets
    // stored.
    EXPECT_TRUE(unlimited.get_or_compute(0, "x", SIZE_MAX, series_of(1000)));
    auto missing = unlimited.get_or_compute(
        0, "y", 5,
        []() -> std::expected<std::optional<Column>, ScriptError> { return std::nullopt; });
    ASSERT_TRUE(missing);
    // A callback that returns nullopt counts as success, and the caller gets a column it can
    // dereference, with no entries.
    EXPECT_TRUE((*missing)->empty());
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
