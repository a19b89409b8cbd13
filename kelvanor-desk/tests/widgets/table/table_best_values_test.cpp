// The colours of the lap table widget's times and metric cells, as tables of cases.

#include "kelvanor-desk/widgets/table/table_best_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// Both sides of the per-outing lookup take this key: a row gets its outing's colour when the ref's
// outing_key finds an entry in the per-file map.
constexpr std::uint64_t outing = 7;

// With the defaults this is a whole-lap row that counts for the bests and is not the optimal lap.
// The sector stays unset, so a test that needs a sector row sets it afterwards.
TableRow lap_row(std::optional<double> time, bool counts = true, bool optimal = false) {
    return {.time = time, .counts_for_best = counts, .is_optimal = optimal};
}

TEST(TableTimeColor, MarksBestTimesWithinHalfAMillisecond) {
    BestTimes best;
    // The table's best and the outing's best lie a full second apart, so no time in the cases can
    // fall within the tolerance of both.
    best.best_lap = 90.0;
    best.best_lap_per_file[outing] = 91.0;
    // Sector bests are looked up by sector index, here 0. Being 60 seconds away from the lap
    // bests, they also expose a sector row that is compared with the lap times: 30.0004 against
    // 90.0 would come out as "support".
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
    // The tolerance excludes its own limit: 90.0004 is 0.0004 s from 90.0 and is marked, 90.0005
    // is 0.0005 s away and is not. In the selected scope the table's best takes the "file_best"
    // colour and 91.0, the best of its outing, stays plain. A row that does not count is muted
    // even at 90.0, and the optimal flag wins over a missing time. The sector row, 0.4 ms off its
    // best, loses its mark once it belongs to the optimal lap.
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
    // The one entry belongs to column 0, the index passed to table_metric_color below. Outing 7
    // has its own best of 190.0 beside the overall 200.0.
    best.lap_rows = {ColumnBest{.best = 200.0, .best_per_file = {{outing, 190.0}}}};
    const TableLapRef ref{.lap_key = 1, .outing_key = outing};
    // Outing 99 has no entry in best_per_file, so a value of 190.0, which would be marked for
    // outing 7, must fall back to "support".
    const TableLapRef other{.lap_key = 2, .outing_key = 99};
    const TableRow row = lap_row(90.0);
    const TableCellColumn higher{.better = PerformanceDirection::higher};
    // Without a direction there is no best to speak of: even 200.0, equal to the stored best,
    // stays plain.
    const TableCellColumn none{};
    struct Case {
        std::string name;
        std::optional<double> value;
        // Points at one of the two refs above, which therefore have to outlive the cases.
        const TableLapRef* ref;
        TableCellColumn cell;
        bool of_optimal;
        TableLapScope scope;
        std::string_view colour;
    };
    // 190.0003 still matches the outing's 190.0, so the comparison is not an exact equality. NaN
    // is coloured like an absent value, and a value of the optimal lap is left unmarked although
    // it equals the best.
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
    // The cursor is in sector 1. The lap row and the row of sector 1 show the cell, the row of
    // sector 0 shows "-", and so does a row whose lap has no cursor values at all, which is passed
    // as a null pointer.
    const TableCurrentValues at_cursor{.sector = 1, .cell_texts = {"12.5"}, .cell_values = {12.5}};
    TableRow lap;
    TableRow sector0{.sector = 0};
    TableRow sector1{.sector = 1};
    EXPECT_EQ(table_cell_text(lap, 0, true, &at_cursor), "12.5");
    EXPECT_EQ(table_cell_text(sector0, 0, true, &at_cursor), "-");
    EXPECT_EQ(table_cell_value(sector1, 0, true, &at_cursor), 12.5);
    EXPECT_EQ(table_cell_text(lap, 0, true, nullptr), "-");
}

// The cursor's values written over a previous frame's map are the values computed into an empty
// one: the laps gone lose theirs, a lap listed twice keeps its last, unresolved laps still count
// in the lap index, and a table without a `current` column keeps none.
TEST(TableCurrentValues, WrittenOverTheLastFramesTheyAreTheValuesComputedAfresh) {
    // laps[0] stands in for the lap of each resolved ref, so the refs differ by key alone. That is
    // why the list must not be empty.
    const auto laps = traces::test::amg_laps().laps;
    ASSERT_FALSE(laps.empty());
    const auto aggregations = [](std::vector<wr::AggregationKind> kinds) {
        std::vector<TableMetricAggregation> out(kinds.size());
        for (std::size_t i = 0; i < kinds.size(); ++i)
            out[i].value = kinds[i];
        return out;
    };
    const telemetry::scripting::Channel speed(telemetry::scripting::BaseChannel::Speed);
    // The three columns give four cells: cells 0 and 1 from this one, cell 2 from no_channel and
    // cell 3 from max_only.
    const TableColumnSource current_and_max{
        .aggregations = aggregations({wr::AggregationKind::current, wr::AggregationKind::max}),
        .channel = speed,
        .series = nullptr};
    const TableColumnSource no_channel{.aggregations = aggregations({wr::AggregationKind::current}),
                                       .channel = std::nullopt,
                                       .series = nullptr};
    const TableColumnSource max_only{.aggregations = aggregations({wr::AggregationKind::max}),
                                     .channel = speed,
                                     .series = nullptr};
    const auto ref = [&](std::uint64_t key, bool resolved = true) {
        return TableLapRef{.lap_key = key, .outing_key = 7, .lap = resolved ? laps[0] : nullptr};
    };
    // Makes a value that tells column, lap index and lap key apart: column 1, index 0, key 1 gives
    // 10 + 0 + 0.125 = 10.125. The shift separates one frame's values from another's, so a value
    // left over from the last frame cannot pass for a new one. The lap at index 2 gets NaN in each
    // column asked for.
    const auto value = [](double shift) {
        return [shift](std::size_t c, std::size_t lap_index,
                       const TableLapRef& lap) -> std::optional<double> {
            if (lap_index == 2)
                return std::nan("");
            return 10.0 * static_cast<double>(c) + static_cast<double>(lap_index) +
                   static_cast<double>(lap.lap_key) / 8.0 + shift;
        };
    };
    // Laps 1 and 3 have the cursor in sector 1, laps 2 and 4 in none.
    const auto sector = [](const TableLapRef& lap) -> std::optional<std::size_t> {
        return lap.lap_key % 2 == 1 ? std::optional<std::size_t>(1) : std::nullopt;
    };
    const std::vector<TableColumnSource> columns = {current_and_max, no_channel, max_only};
    const std::vector<TableLapGroup> two_groups = {{.label = "a", .laps = {ref(1), ref(2), ref(3)}},
                                                   {.label = "b", .laps = {ref(4)}}};
    // Gives the reference result: the same function writing into an empty map, where nothing old
    // can survive.
    const auto values_from_nothing =
        [](const std::vector<TableLapGroup>& groups, const std::vector<TableColumnSource>& columns,
           const TableCursorValue& value, const TableCursorSector& sector) {
            TableCurrentValuesMap current;
            write_current_values(groups, columns, value, sector, current);
            return current;
        };
    TableCurrentValuesMap other_frame =
        values_from_nothing(two_groups, columns, value(5.5), sector);
    // Lap 99 is in none of the groups and has five cells where the columns give four. Its entry
    // has to disappear, or the size check below fails.
    other_frame[99] = TableCurrentValues{.sector = 3,
                                         .cell_texts = {"7", "8", "9", "10", "11"},
                                         .cell_values = {7.0, 8.0, 9.0, 10.0, 11.0}};
    struct Case {
        std::string name;
        TableCurrentValuesMap last;
        std::vector<TableLapGroup> groups;
        std::vector<TableColumnSource> columns;
    };
    // In the unresolved case lap 2 still takes index 1, which leaves lap 3 at index 2 and its
    // value NaN. The case with fewer cells has two instead of four, so the surplus cells of the
    // last frame must go.
    const std::vector<Case> cases = {
        {"from nothing", {}, two_groups, columns},
        {"over another frame's values and a lap gone since", other_frame, two_groups, columns},
        {"a lap listed twice",
         other_frame,
         {{.label = "a", .laps = {ref(1), ref(2)}}, {.label = "b", .laps = {ref(1), ref(4)}}},
         columns},
        {"an unresolved lap",
         other_frame,
         {{.label = "a", .laps = {ref(1), ref(2, false), ref(3), ref(4)}}},
         columns},
        {"fewer cells than the last frame", other_frame, two_groups, {current_and_max}},
        {"no current column", other_frame, two_groups, {max_only}},
    };
    for (const Case& c : cases) {
        const TableCurrentValuesMap fresh =
            values_from_nothing(c.groups, c.columns, value(0.0), sector);
        TableCurrentValuesMap written = c.last;
        write_current_values(c.groups, c.columns, value(0.0), sector, written);
        // Equal sizes together with the key lookup below prove that both maps hold the same laps,
        // with none left over.
        ASSERT_EQ(written.size(), fresh.size()) << c.name;
        for (const auto& [key, expected] : fresh) {
            ASSERT_TRUE(written.contains(key)) << c.name << ", lap " << key;
            const TableCurrentValues& got = written.at(key);
            EXPECT_EQ(got.sector, expected.sector) << c.name << ", lap " << key;
            EXPECT_EQ(got.cell_texts, expected.cell_texts) << c.name << ", lap " << key;
            // NaN compares unequal to itself, so this also fails if a value that is not finite is
            // stored as it came.
            EXPECT_EQ(got.cell_values, expected.cell_values) << c.name << ", lap " << key;
        }
    }
    // The loop compares the function with itself from two starting maps; the literal texts here
    // pin down the values. For lap 1 column 0 gives 0 + 0 + 1/8 = 0.125 and column 1 gives 10.125.
    // The function receives the column's index, not the cell's: cell 2 would otherwise read
    // 20.125. The two max cells show "-".
    const TableCurrentValuesMap first =
        values_from_nothing(two_groups, columns, value(0.0), sector);
    EXPECT_EQ(first.at(1).cell_texts,
              (std::vector<std::string>{table_value_text(0.125, speed), "-",
                                        table_value_text(10.125, std::nullopt), "-"}))
        << "lap 1 at index 0: its current cells only";
    EXPECT_EQ(first.at(3).cell_texts[0], "-") << "a value that is not finite shows as none";
}

}  // namespace
}  // namespace kelvanor::desk
