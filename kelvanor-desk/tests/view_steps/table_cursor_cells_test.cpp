/*
 * Checks the table cells that follow the cursor: whether the lap series are needed at all, what
 * each cell shows before they are there, and how rows are stored by lap key. A current entry needs
 * just the cursor value, while other aggregations wait with a dash.
 */
#include "kelvanor-desk/widgets/table_cursor_cells.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::AggregationKind;

TEST(TableCursorCells, OnlyAggregationsOtherThanCurrentNeedLapSeries) {
    EXPECT_FALSE(needs_per_lap_series({}));
    EXPECT_FALSE(needs_per_lap_series({{AggregationKind::current}}));
    // One entry other than current is enough to need the series.
    EXPECT_TRUE(needs_per_lap_series({{AggregationKind::current}, {AggregationKind::max}}));
}

TEST(TableCursorCells, CurrentEntriesShowTheCursorValueAndOthersWait) {
    const TableCursorChannel channels[] = {
        {{{AggregationKind::max}, {AggregationKind::current}, {AggregationKind::current}},
         12.5,
         "12.50"},
        {{{AggregationKind::current}}, std::nullopt, "-"},
        {{{AggregationKind::mean}}, 3.0, "3.00"}};
    // The cells of all channels are laid end to end, 3 + 1 + 1 = 5. The max and mean cells stay
    // "-" although their channels have a cursor value, and a current cell without one takes the
    // channel's own text.
    EXPECT_EQ(table_cursor_cells(channels), (std::vector<TableCell>{{"-", std::nullopt},
                                                                    {"12.50", 12.5},
                                                                    {"12.50", 12.5},
                                                                    {"-", std::nullopt},
                                                                    {"-", std::nullopt}}));
}

TEST(TableCursorCells, ALaterLapWithTheSameKeyReplacesItsRow) {
    // Laps 0 and 2 share key 7. Each cell's text is its lap index, so "2" under key 7 shows that
    // the later lap won.
    const std::uint64_t keys[] = {7, 8, 7};
    TableRowMap rows;
    table_rows_by_lap(
        keys,
        [](std::size_t lap) {
            return std::vector<TableCell>{{std::to_string(lap), static_cast<double>(lap)}};
        },
        rows);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows.at(7).front().text, "2");
    EXPECT_EQ(rows.at(8).front().text, "1");
}

}  // namespace
}  // namespace kelvanor::desk
