#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/page/table_sort.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kelvanor::desk {
namespace {

// View ids are unique to each test, since the registry lives for the whole run.
TEST(ViewBounds, AViewIsHitOnlyOnItsVisiblePart) {
    constexpr kui::EntityId view = 0x5157'0001;
    EXPECT_FALSE(ViewBounds::bounds(view)) << "never painted";
    EXPECT_FALSE(ViewBounds::contains(view, 10, 10));

    const kui::Bounds rect{{10, 10}, {100, 50}};
    ViewBounds::record(view, rect, {{0, 0}, {800, 600}});
    EXPECT_EQ(ViewBounds::bounds(view), rect);
    EXPECT_TRUE(ViewBounds::contains(view, 10, 10)) << "left and top edges are inside";
    EXPECT_FALSE(ViewBounds::contains(view, 110, 30)) << "the right edge is not";
    EXPECT_FALSE(ViewBounds::contains(view, 50, 60)) << "the bottom edge is not";

    ViewBounds::record(view, rect, {{300, 300}, {50, 50}});
    EXPECT_FALSE(ViewBounds::contains(view, 50, 30)) << "masked away entirely";
    EXPECT_EQ(ViewBounds::bounds(view), rect) << "the rectangle itself stays unclipped";
}

TEST(TableSort, HeaderClicksCycleDescendingAscendingUnsorted) {
    using Sort = std::optional<TableSort<std::string>>;
    Sort sort;
    sort = next_table_sort(sort, std::string("lap"));
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->direction, SortDirection::descending);
    sort = next_table_sort(sort, std::string("lap"));
    EXPECT_EQ(sort->direction, SortDirection::ascending);
    Sort other = next_table_sort(sort, std::string("time"));
    EXPECT_EQ(other->column, "time");
    EXPECT_EQ(other->direction, SortDirection::descending);
    EXPECT_FALSE(next_table_sort(sort, std::string("lap")));
}

TEST(TableSort, TheBestValueIgnoresMissingAndNonFiniteValues) {
    BestValueTracker tracker;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::optional<double> value :
         {std::optional(3.0), std::optional(nan), std::optional<double>(), std::optional(2.0),
          std::optional(5.0)})
        tracker.record({1, 4}, PerformanceDirection::lower, value);
    EXPECT_TRUE(tracker.has_best);
    EXPECT_EQ(tracker.best, 2);
    EXPECT_EQ(tracker.best_by_group.at({1, 4}), 2);

    tracker.record({0, 9}, PerformanceDirection::lower, 1.0);
    EXPECT_EQ(tracker.best, 1) << "a row without a group counts for the overall best";
    EXPECT_EQ(tracker.best_by_group.size(), 1U);

    BestValueTracker higher;
    higher.record({2, 0}, PerformanceDirection::higher, 3.0);
    higher.record({2, 0}, PerformanceDirection::higher, 7.0);
    EXPECT_EQ(higher.best_by_group.at({2, 0}), 7);
}

}  // namespace
}  // namespace kelvanor::desk
