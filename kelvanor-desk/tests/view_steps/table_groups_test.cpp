/*
 * Checks how table rows are sorted inside their groups and how aggregation columns get their
 * labels. Sorting moves row indices, not rows, and the comparison looks up each index in data the
 * caller holds.
 */
#include "kelvanor-desk/widgets/table_groups.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;
using application::records::widgets::AggregationKind;

TEST(TableGroups, RowsSortWithinTheirGroupAndEqualRowsKeepTheirOrder) {
    // Rows 0..4 with lap times; rows 1 and 3 are equally fast.
    const double times[] = {92.0, 90.5, 91.0, 90.5, 95.0};
    // The first group lists row 3 before row 1 although both took 90.5, so a stable sort must give
    // 3, 1, 2, 0; sorting ties by index would give 1, 3.
    const TableGroup groups[] = {{Json("Outing A"), {0, 3, 1, 2}}, {Json("Outing B"), {4}}};
    const auto sorted = sorted_table_groups(
        groups, [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    EXPECT_EQ(sorted,
              (std::vector<TableGroup>{{Json("Outing A"), {3, 1, 2, 0}}, {Json("Outing B"), {4}}}));
}

TEST(TableGroups, AggregationColumnsArePairedWithTheirLabels) {
    const TableAggregation aggregations[] = {{AggregationKind::max}, {AggregationKind::mean}};
    // The label comes from the callback, so the pairing itself needs no knowledge of channel
    // names; pairs keep the order of the aggregations.
    const auto labelled = aggregation_column_labels(aggregations, [](const TableAggregation& a) {
        return std::get<AggregationKind>(a.value) == AggregationKind::max ? "Speed max"
                                                                          : "Speed mean";
    });
    ASSERT_EQ(labelled.size(), 2U);
    EXPECT_EQ(labelled[0].second, "Speed max");
    EXPECT_EQ(labelled[1].second, "Speed mean");
}

}  // namespace
}  // namespace kelvanor::desk
