/*
 * Orders the rows inside table groups and pairs aggregations with their column labels, working on
 * copies so the caller's data stays as it was.
 */
#include "kelvanor-desk/widgets/table_groups.hpp"

#include <algorithm>

namespace kelvanor::desk {

std::vector<TableGroup> sorted_table_groups(std::span<const TableGroup> groups,
                                            const TableRowBefore& before) {
    std::vector<TableGroup> sorted(groups.begin(), groups.end());
    // The groups keep their own order, and rows that compare equal stay in the order they came in.
    for (TableGroup& group : sorted)
        std::stable_sort(group.rows.begin(), group.rows.end(), before);
    return sorted;
}

std::vector<std::pair<TableAggregation, std::string>> aggregation_column_labels(
    std::span<const TableAggregation> aggregations, const AggregationLabel& label) {
    std::vector<std::pair<TableAggregation, std::string>> labelled;
    labelled.reserve(aggregations.size());
    for (const TableAggregation& aggregation : aggregations)
        labelled.emplace_back(aggregation, label(aggregation));
    return labelled;
}

}  // namespace kelvanor::desk
