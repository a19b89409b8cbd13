// The colours of the lap table widget's times and metric cells, as tables of cases.

#include "kelvanor-desk/widgets/table_best_values.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

constexpr std::uint64_t outing = 7;

// Fields not named here keep their defaults. The sector is one of them, so the result is a lap row
// until a case sets a sector on it.
TableRow lap_row(std::optional<double> time, bool counts = true, bool optimal = false) {
    return {.time = time, .counts_for_best = counts, .is_optimal = optimal};
}

TEST(TableTimeColor, MarksBestTimesWithinHalfAMillisecond) {
    BestTimes best;
    best.best_lap = 90.0;
    // The outing's best is a full second slower than the overall best, so a case can match one
    // without matching the other.
    best.best_lap_per_file[outing] = 91.0;
    // Sector bests are looked up by sector index. This single entry belongs to sector 0, the index
    // set on the sector row below.
    best.best_sectors = {30.0};
    best.best_sectors_per_file[outing] = {31.0};
    const TableLapRef ref{.lap_key = 1, .outing_key = outing};
    TableRow sector = lap_row(30.0004);
    sector.sector = 0;
    struct Case {
        std::string name;
        TableRow row;
        bool of_optimal;
        TableLapScope scope;
        std::string_view colour;
    };
    // The half millisecond itself is outside the limit: 90.0004 lies 0.0004 s above 90.0 and takes
    // the best's colour, while 90.0005 falls back to "support". Missing and uncounted times are
    // muted, even one equal to the best, but an optimal row without a time keeps its own colour.
    const std::vector<Case> cases = {
        {"0.4 ms off the best", lap_row(90.0004), false, TableLapScope::all, "global_best"},
        {"0.5 ms off the best", lap_row(90.0005), false, TableLapScope::all, "support"},
        {"the outing's best", lap_row(91.0), false, TableLapScope::all, "file_best"},
        {"selected: the best is the file best", lap_row(90.0), false, TableLapScope::selected,
         "file_best"},
        {"selected: an outing's best is plain", lap_row(91.0), false, TableLapScope::selected,
         "support"},
        {"no time", lap_row(std::nullopt), false, TableLapScope::all, "muted"},
        {"not counted", lap_row(90.0, false), false, TableLapScope::all, "muted"},
        {"optimal without a time", lap_row(std::nullopt, true, true), false, TableLapScope::all,
         "optimal"},
        {"best sector", sector, false, TableLapScope::all, "global_best"},
        {"sector of the optimal lap", sector, true, TableLapScope::all, "support"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table_time_color(c.row, ref, c.of_optimal, best, c.scope), c.colour) << c.name;
}

TEST(TableMetricColor, MarksBestValuesByTheColumnsDirection) {
    BestMetricValues best;
    // Entry 0 belongs to cell 0, the index the loop passes. It sits in lap_rows because the row
    // under test has no sector.
    best.lap_rows = {ColumnBest{.best = 200.0, .best_per_file = {{outing, 190.0}}}};
    const TableLapRef ref{.lap_key = 1, .outing_key = outing};
    // Outing 99 has no entry in best_per_file, so 190.0, the best of outing 7, has to stay plain
    // under this reference.
    const TableLapRef other{.lap_key = 2, .outing_key = 99};
    const TableRow row = lap_row(90.0);
    const TableCellColumn higher{.better = PerformanceDirection::higher};
    const TableCellColumn none{};
    struct Case {
        std::string name;
        std::optional<double> value;
        const TableLapRef* ref;
        TableCellColumn cell;
        bool of_optimal;
        TableLapScope scope;
        std::string_view colour;
    };
    // 190.0003 is 0.0003 away from the outing's best and still takes its colour, so metric values
    // are compared with a tolerance too. 200.0 loses its mark when the column has no direction or
    // the lap is the optimal one.
    const std::vector<Case> cases = {
        {"best of all", 200.0, &ref, higher, false, TableLapScope::all, "global_best"},
        {"best of the outing", 190.0003, &ref, higher, false, TableLapScope::all, "file_best"},
        {"outing without a best", 190.0, &other, higher, false, TableLapScope::all, "support"},
        {"selected: best of the table", 200.0, &ref, higher, false, TableLapScope::selected,
         "file_best"},
        {"absent", std::nullopt, &ref, higher, false, TableLapScope::all, "disabled_foreground"},
        {"not finite", NAN, &ref, higher, false, TableLapScope::all, "disabled_foreground"},
        {"no direction", 200.0, &ref, none, false, TableLapScope::all, "support"},
        {"optimal lap", 200.0, &ref, higher, true, TableLapScope::all, "support"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table_metric_color(c.value, 0, row, *c.ref, c.of_optimal, c.cell, best, c.scope),
                  c.colour)
            << c.name;
}

TEST(TableCurrentCells, ShowOnTheLapRowAndOnTheSectorHoldingTheCursor) {
    // The cursor is in sector 1. The lap row, which has no sector, shows the value as well. Sector
    // 0 shows a dash, and so does the lap row when no cursor values are given.
    const TableCurrentValues at_cursor{.sector = 1, .cell_texts = {"12.5"}, .cell_values = {12.5}};
    TableRow lap;
    TableRow sector0{.sector = 0};
    TableRow sector1{.sector = 1};
    EXPECT_EQ(table_cell_text(lap, 0, true, &at_cursor), "12.5");
    EXPECT_EQ(table_cell_text(sector0, 0, true, &at_cursor), "-");
    EXPECT_EQ(table_cell_value(sector1, 0, true, &at_cursor), 12.5);
    EXPECT_EQ(table_cell_text(lap, 0, true, nullptr), "-");
}

}  // namespace
}  // namespace kelvanor::desk
