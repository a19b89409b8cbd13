/*
 * Checks the functions that edit a saved table by returning an edited copy and leaving the table
 * they are given as it was. Apart from with_metric_added, they return an optional result, empty
 * when the edit is refused, for instance for an index past the end or an aggregation the metric
 * already holds. The saved sort names its metric by index and its aggregation by value, so edits
 * to columns and aggregations have to keep both in step; sorted_metric reads the index back.
 * Several results are also passed through table_configuration_of and validate_table_configuration,
 * which refuse a sort that points at nothing.
 */
#include "kelvanor-desk/widgets/table/table_edits.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/table/table_configuration.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

TableAggregation kind(wr::AggregationKind k) {
    return TableAggregation{k};
}

// Three metrics; the table is sorted by the mean of metric `sorted`.
TableSaved three_metrics(std::size_t sorted) {
    TableSaved table;
    for (int i = 0; i < 3; ++i) {
        wr::PersistedTableMetric metric;
        // Mean sits at index 0 and max at index 1 in all three metrics; the tests below address
        // them by these positions.
        metric.aggregations = {kind(wr::AggregationKind::mean), kind(wr::AggregationKind::max)};
        table.metrics.push_back(metric);
    }
    table.sort =
        wr::TableSort{.column = {wr::SavedMetricSortColumn{
                          .metric_index = sorted, .aggregation = kind(wr::AggregationKind::mean)}},
                      .direction = wr::SortDirection::descending};
    return table;
}

std::optional<std::uint64_t> sorted_metric(const TableSaved& table) {
    // An absent sort and a sort on something other than a metric both give nullopt, so the tests
    // cannot tell the two apart through this function.
    if (!table.sort)
        return std::nullopt;
    const auto* metric = std::get_if<wr::SavedMetricSortColumn>(&table.sort->column.value);
    return metric ? std::optional(metric->metric_index) : std::nullopt;
}

TEST(TableEdits, RemovingAColumnClearsOrShiftsTheSortOnIt) {
    struct Case {
        const char* name;
        std::size_t sorted;
        std::size_t removed;
        std::optional<std::uint64_t> sort_after;
    };
    // With the sort on metric 2, removing metric 0 moves the remaining ones down by one, so the
    // index must become 1. Left at 2 it would lie past the two metrics that remain. Removing
    // metric 2 leaves a sort on 0 untouched.
    for (const Case& c :
         {Case{"the sorted column", 1, 1, std::nullopt}, Case{"a column before it", 2, 0, 1},
          Case{"a column after it", 0, 2, 0}}) {
        const auto edited = with_column_removed(three_metrics(c.sorted), c.removed);
        ASSERT_TRUE(edited) << c.name;
        EXPECT_EQ(edited->metrics.size(), 2U) << c.name;
        EXPECT_EQ(sorted_metric(*edited), c.sort_after) << c.name;
        EXPECT_TRUE(validate_table_configuration(table_configuration_of(*edited))) << c.name;
    }
    EXPECT_FALSE(with_column_removed(three_metrics(0), 3)) << "a column that is gone";
}

TEST(TableEdits, AggregationsAreAddedOnceAndTheirRemovalClearsTheirSort) {
    const TableSaved table = three_metrics(0);
    EXPECT_FALSE(with_aggregation_added(table, 0, kind(wr::AggregationKind::mean)))
        << "an aggregation the metric holds";
    // The table has three metrics, so index 5 is refused rather than given a new metric.
    EXPECT_FALSE(with_aggregation_added(table, 5, kind(wr::AggregationKind::min)));
    const auto added = with_aggregation_added(table, 0, kind(wr::AggregationKind::min));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->metrics[0].aggregations.size(), 3U);

    const auto without_max = with_aggregation_removed(table, 0, 1);
    ASSERT_TRUE(without_max);
    EXPECT_EQ(sorted_metric(*without_max), 0U) << "the sort is on the mean";
    // The sort is dropped, not handed over to max, the aggregation that moves into index 0.
    const auto without_mean = with_aggregation_removed(table, 0, 0);
    ASSERT_TRUE(without_mean);
    EXPECT_FALSE(without_mean->sort) << "the sort was on the removed mean";
    EXPECT_FALSE(with_aggregation_removed(table, 0, 2));
}

TEST(TableEdits, AReplacedAggregationTakesItsSortAlongAndAnEqualOneChangesNothing) {
    const TableSaved table = three_metrics(1);
    // The sort is on the mean of metric 1, the very aggregation replaced. Had it stayed on mean,
    // it would name something the metric no longer holds, and the validation below would refuse
    // the table.
    const auto replaced = with_aggregation_replaced(table, 1, 0, kind(wr::AggregationKind::median));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(std::get<wr::AggregationKind>(replaced->metrics[1].aggregations[0].value),
              wr::AggregationKind::median);
    const auto& sorted = std::get<wr::SavedMetricSortColumn>(replaced->sort->column.value);
    EXPECT_EQ(std::get<wr::AggregationKind>(sorted.aggregation.value), wr::AggregationKind::median)
        << "the sort on the replaced aggregation follows it";
    EXPECT_TRUE(validate_table_configuration(table_configuration_of(*replaced)));
    // Replacing mean by max would leave max in the metric twice, so it is refused like adding a
    // repeat.
    EXPECT_FALSE(with_aggregation_replaced(table, 1, 0, kind(wr::AggregationKind::max)))
        << "the metric holds max already";
    EXPECT_FALSE(with_aggregation_replaced(table, 1, 2, kind(wr::AggregationKind::min)));
}

TEST(TableEdits, AllNineBuiltInsPassTheTablesChecksAndARepeatFails) {
    TableSaved table;
    table.metrics.emplace_back();
    // The values 0 to 8 are nine different built-ins, so each call finds a kind the metric lacks
    // and returns a table to continue from.
    for (int k = 0; k < 9; ++k)
        table = *with_aggregation_added(table, 0, kind(static_cast<wr::AggregationKind>(k)));
    EXPECT_TRUE(validate_table_configuration(table_configuration_of(table)));
    // Pushed directly, because with_aggregation_added would refuse the repeat and the validation
    // would never see it.
    table.metrics[0].aggregations.push_back(kind(wr::AggregationKind::mean));
    EXPECT_FALSE(validate_table_configuration(table_configuration_of(table)))
        << "a repeat is refused by the checks the table applies";
}

TEST(TableEdits, LabelsNamesAndDirectionsAreKeptAsTyped) {
    const TableSaved table = three_metrics(0);
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    };
    // A label made of spaces counts as none, but spaces around other text are stored as typed.
    for (const Case& c :
         {Case{"   ", std::nullopt}, Case{" Top ", " Top "}, Case{"", std::nullopt}}) {
        TableSaved labelled = table;
        // Starting from a label shows that a blank entry clears it, not merely that none was set.
        labelled.metrics[1].name = "old";
        const auto edited = with_metric_label(labelled, 1, c.typed);
        ASSERT_TRUE(edited) << '"' << c.typed << '"';
        EXPECT_EQ(edited->metrics[1].name, c.stored) << '"' << c.typed << '"';
    }
    // Unlike the name and the scope below, a label that changes nothing still returns a table.
    const auto still_blank = with_metric_label(table, 1, "  ");
    ASSERT_TRUE(still_blank) << "applied again";
    EXPECT_EQ(still_blank->metrics[1].name, std::nullopt) << "an absent label stays absent";
    // A new table's name is empty, so this sets the name it already has and gives no result.
    EXPECT_FALSE(with_table_name(table, "")) << "the name it has";
    TableSaved named = table;
    named.name = "Laps";
    const auto unnamed = with_table_name(named, "");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "");
    EXPECT_FALSE(with_metric_direction(table, 3, wr::PerformanceDirection::lower))
        << "a direction from a row whose metric was removed";
    EXPECT_EQ(with_metric_direction(table, 2, wr::PerformanceDirection::higher)->metrics[2].better,
              wr::PerformanceDirection::higher);
    // The scope was never set here, so selected is the default.
    EXPECT_FALSE(with_table_scope(table, wr::TableLapScope::selected)) << "the scope it has";
}

TEST(TableEdits, ANewMetricHasNoChannelAndTheCurrentValue) {
    // The result is the table itself, not an optional, as adding a metric has no index or repeat
    // to refuse.
    const TableSaved added = with_metric_added(TableSaved{});
    ASSERT_EQ(added.metrics.size(), 1U);
    EXPECT_FALSE(added.metrics[0].channel.channel);
    EXPECT_FALSE(added.metrics[0].name);
    ASSERT_EQ(added.metrics[0].aggregations.size(), 1U);
    EXPECT_EQ(std::get<wr::AggregationKind>(added.metrics[0].aggregations[0].value),
              wr::AggregationKind::current);
}

}  // namespace
}  // namespace kelvanor::desk
