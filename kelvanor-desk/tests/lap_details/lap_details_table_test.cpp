/*
 * Covers the logic behind the lap table without drawing it: sorting, the tones that mark best
 * values, and the open or closed state of groups. Header clicks turn one saved sort into the next,
 * stored sorts are cleaned against the number of metrics, and a three-way comparison puts the rows
 * in order. Tones compare a row with the best value overall and the best in its outing, and the
 * last test shows which rows count towards those group bests.
 */
#include "kelvanor-desk/lap_details/lap_details_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

using ColumnKind = SortColumnKind;
constexpr SortColumn lap{.kind = ColumnKind::lap};
constexpr SortColumn time_column{.kind = ColumnKind::time};
// Sectors share one kind and differ by index, so the index has to take part when columns are
// compared.
constexpr SortColumn sector_1{.kind = ColumnKind::sector, .index = 1};
constexpr SortColumn sector_2{.kind = ColumnKind::sector, .index = 2};

SavedDetailSort sorted(SortColumn column, SavedSortDirection direction) {
    return make_detail_sort(column, direction);
}

TEST(LapDetailsSort, EachColumnCyclesDescendingAscendingNoneAndAnotherStartsDescending) {
    using D = SavedSortDirection;
    struct Case {
        const char* name;
        std::optional<SavedDetailSort> before;
        SortColumn clicked;
        std::optional<SavedDetailSort> after;
    };
    // Clicking the same column goes from descending to ascending to no sort. A click on another
    // column ignores the old direction and starts at descending, also when only the sector index
    // differs.
    const Case cases[] = {
        {"first click", std::nullopt, time_column, sorted(time_column, D::descending)},
        {"second click", sorted(time_column, D::descending), time_column,
         sorted(time_column, D::ascending)},
        {"third click", sorted(time_column, D::ascending), time_column, std::nullopt},
        {"another column", sorted(time_column, D::ascending), lap, sorted(lap, D::descending)},
        {"another sector", sorted(sector_1, D::ascending), sector_2,
         sorted(sector_2, D::descending)},
    };
    for (const Case& c : cases) {
        const auto after = toggle_sort(c.before, c.clicked);
        // Stops the test on a mismatch, so that both values can be read below once one of them is
        // known to exist.
        ASSERT_EQ(after.has_value(), c.after.has_value()) << c.name;
        if (after) {
            EXPECT_TRUE(sort_column_of(*after) == sort_column_of(*c.after)) << c.name;
            EXPECT_EQ(after->direction, c.after->direction) << c.name;
        }
    }
}

TEST(LapDetailsSort, StoredSortsOnTheColourOrAMissingMetricAreDropped) {
    using D = SavedSortDirection;
    // Metric indexes start at 0, so with two metrics index 1 is kept and index 5 is dropped. A
    // sort on color is dropped whatever the count.
    EXPECT_FALSE(sanitize_sort(sorted({.kind = ColumnKind::color}, D::ascending), 2));
    EXPECT_FALSE(sanitize_sort(sorted({.kind = ColumnKind::metric, .index = 5}, D::ascending), 2));
    EXPECT_TRUE(sanitize_sort(sorted({.kind = ColumnKind::metric, .index = 1}, D::ascending), 2));
    // A sector the current track lacks stays as read.
    EXPECT_TRUE(sanitize_sort(sorted({.kind = ColumnKind::sector, .index = 9}, D::ascending), 0));
}

// Rows share the same rank and use their key as lap number, so in these tests only the time or the
// reference lap can separate them.
LapDetailsRow timed(std::uint64_t key, std::optional<double> time) {
    return {.key = key, .order_rank = 2, .lap_number = key, .time = time};
}

// Sorts its own copy of the rows and returns their keys. The sort has to be stable, because the
// comparison gives 0 for equal rows and their earlier order must then hold.
std::vector<std::uint64_t> order_of(std::vector<LapDetailsRow> rows, const SavedDetailSort& sort,
                                    std::optional<std::uint64_t> reference = std::nullopt) {
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return compare_lap_details_rows(a, b, sort, reference) < 0;
    });
    std::vector<std::uint64_t> keys;
    for (const auto& row : rows)
        keys.push_back(row.key);
    return keys;
}

TEST(LapDetailsSort, MissingValuesComeLastInBothDirectionsAndEqualRowsKeepTheirOrder) {
    using D = SavedSortDirection;
    // Rows 1 and 4 tie at 61.2 and row 2 has no time. Descending gives 1, 4, 3, 2 and ascending 3,
    // 1, 4, 2, so changing direction does not simply reverse the list: ties keep their order and
    // the missing time stays last.
    const std::vector<LapDetailsRow> rows = {timed(1, 61.2), timed(2, std::nullopt), timed(3, 59.8),
                                             timed(4, 61.2)};
    EXPECT_EQ(order_of(rows, sorted(time_column, D::descending)),
              (std::vector<std::uint64_t>{1, 4, 3, 2}));
    EXPECT_EQ(order_of(rows, sorted(time_column, D::ascending)),
              (std::vector<std::uint64_t>{3, 1, 4, 2}));
    // Color gives no order of its own, so the rows come back as they went in.
    EXPECT_EQ(order_of(rows, sorted({.kind = ColumnKind::color}, D::ascending)),
              (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // The reference lap sorts last ascending and first descending.
    EXPECT_EQ(order_of(rows, sorted({.kind = ColumnKind::reference}, D::descending), 3),
              (std::vector<std::uint64_t>{3, 1, 2, 4}));
}

TEST(LapDetailsSort, TheLapColumnOrdersByKindThenNumberAndUnresolvedLapsStayLast) {
    using D = SavedSortDirection;
    // The rank decides first, and the lap number only counts between equal ranks. Here that is
    // rank 2, where keys 3 and 4 have the numbers 1 and 2.
    auto of_rank = [](std::uint64_t key, std::optional<std::uint8_t> rank, std::uint64_t number) {
        return LapDetailsRow{.key = key, .order_rank = rank, .lap_number = number};
    };
    // Keys name the expected ascending place.
    const std::vector<LapDetailsRow> rows = {of_rank(8, std::nullopt, 0),
                                             of_rank(5, 3, 0),
                                             of_rank(4, 2, 2),
                                             of_rank(1, 0, 0),
                                             of_rank(7, 5, 0),
                                             of_rank(3, 2, 1),
                                             of_rank(6, 4, 0),
                                             of_rank(2, 1, 0)};
    EXPECT_EQ(order_of(rows, sorted(lap, D::ascending)),
              (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Ranks and numbers are reversed, but key 8 has no rank and stays at the end.
    EXPECT_EQ(order_of(rows, sorted(lap, D::descending)),
              (std::vector<std::uint64_t>{7, 6, 5, 4, 3, 2, 1, 8}));
}

TEST(LapDetailsTones, BestsMatchWithinAStrictHalfMillisecond) {
    LapDetailsRow row{.time = 60.0, .complete = true};
    struct Case {
        const char* name;
        double loaded_best;
        double group_best;
        LapTimeTone tone;
    };
    // The row's time is 60.0. A best of 60.0004 is 0.0004 away and matches, while 59.9995 is a
    // full 0.0005 away and does not. The overall best gives GlobalBest, and the best of the group
    // gives FileBest.
    const Case cases[] = {
        {"global best", 60.0004, 59.0, LapTimeTone::GlobalBest},
        {"exactly 0.0005 is no match", 59.9995, 59.0, LapTimeTone::Normal},
        {"file best", 59.0, 60.0002, LapTimeTone::FileBest},
        {"no best", no_best_time, no_best_time, LapTimeTone::Normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(details_time_tone(row, c.loaded_best, c.group_best), c.tone) << c.name;

    // An incomplete lap is muted even though its time equals both bests, so completeness has to be
    // tested before any best.
    LapDetailsRow partial = row;
    partial.complete = false;
    EXPECT_EQ(details_time_tone(partial, 60.0, 60.0), LapTimeTone::Muted);
    // An optimal lap has its own tone whatever the bests are. Its sectors are muted even when they
    // match a best exactly.
    LapDetailsRow optimal = row;
    optimal.optimal = true;
    EXPECT_EQ(details_time_tone(optimal, 99.0, 99.0), LapTimeTone::Optimal);
    optimal.sector_values = {{.value = 20.0, .text = "20.000"}};
    EXPECT_EQ(details_sector_tone(optimal, 0, 20.0, 20.0), LapTimeTone::Muted);
}

TEST(LapDetailsTones, MetricsWithoutADirectionAreNeverBest) {
    // The value 250 equals the best of outing 7 but not the overall best of 260. It is therefore
    // FileBest in outing 7 and Normal in outing 8, which has no entry.
    const LapDetailsRow row{.metric_values = {{.value = 250.0, .text = "250.00"}}};
    const MetricBest best{.overall = 260.0, .per_outing = {{7, 250.0}}};
    EXPECT_EQ(details_metric_tone(row, 0, false, best, 7), LapTimeTone::Normal);
    EXPECT_EQ(details_metric_tone(row, 0, true, best, 7), LapTimeTone::FileBest);
    EXPECT_EQ(details_metric_tone(row, 0, true, best, 8), LapTimeTone::Normal);
    EXPECT_EQ(details_metric_tone(row, 0, true, {.overall = 250.0}, 8), LapTimeTone::GlobalBest);
    // The row has only one metric value, so index 1 has nothing to show and is muted.
    EXPECT_EQ(details_metric_tone(row, 1, true, best, 7), LapTimeTone::Muted);
}

TEST(LapDetailsGroups, TheFirstClickCollapsesAndLaterClicksFlip) {
    // A group that was never toggled counts as expanded, so its first toggle has to store it as
    // collapsed. Toggling group 3 leaves group 4 alone.
    LapDetailsTable table;
    EXPECT_TRUE(table.group_expanded(3));
    table.toggle_group(3);
    EXPECT_FALSE(table.group_expanded(3));
    table.toggle_group(3);
    EXPECT_TRUE(table.group_expanded(3));
    EXPECT_TRUE(table.group_expanded(4));
}

TEST(LapDetailsGroups, GroupBestsSkipOptimalLapsAndIncompleteTimes) {
    LapDetailsGroup group;
    // The fastest lap, 57.0, is optimal and 58.0 is incomplete, so the best time is 60.0. For the
    // sector the incomplete row does count, which gives 19.0, while the 18.0 of the optimal lap is
    // still skipped.
    group.rows = {
        {.time = 58.0, .sector_values = {{.value = 19.0}}, .complete = false},
        {.time = 60.0, .sector_values = {{.value = 20.0}}, .complete = true},
        {.time = 57.0, .sector_values = {{.value = 18.0}}, .complete = true, .optimal = true},
    };
    EXPECT_EQ(group_best_time(group), 60.0);
    // Sector bests count every non-optimal row, whatever its kind.
    EXPECT_EQ(group_best_sectors(group, 1), std::vector<double>{19.0});
    // Two sectors are asked for but the rows have one, so the second slot stays at no_best_time.
    EXPECT_EQ(group_best_sectors(group, 2)[1], no_best_time);
}

}  // namespace
}  // namespace kelvanor::desk
