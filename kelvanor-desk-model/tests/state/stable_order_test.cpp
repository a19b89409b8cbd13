/*
 * Checks that the returned indices sort the items by key and that items with equal keys stay in
 * index order, from an empty input up to 200 items.
 */
#include "kelvanor-desk-model/state/stable_order.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(StableOrder, EqualItemsKeepTheirIndexOrderShortAndLong) {
    for (const std::size_t n : {0UL, 1UL, 7UL, 20UL, 21UL, 200UL}) {
        SCOPED_TRACE(n);
        std::vector<int> keys(n);
        // The keys run 0, 2, 4, 1, 3 and repeat. With 7 items the expected order is 0, 5, 3, 1, 6,
        // 4, 2.
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = static_cast<int>((i * 7) % 5);
        const auto order =
            stable_order(n, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        ASSERT_EQ(order.size(), n);
        for (std::size_t k = 1; k < n; ++k) {
            const int before = keys[order[k - 1]], after = keys[order[k]];
            EXPECT_LE(before, after);
            if (before == after) {
                EXPECT_LT(order[k - 1], order[k]);
            }
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
