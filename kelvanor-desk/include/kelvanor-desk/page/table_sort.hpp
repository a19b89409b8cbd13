#pragma once
// What the tables of the telemetry views share: the click cycle of a sortable column header and
// the tracker of a column's best value.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace kelvanor::desk {

enum class SortDirection { descending, ascending };
// Which way a metric is better.
enum class PerformanceDirection { lower, higher };

template <class Column>
struct TableSort {
    Column column;
    SortDirection direction = SortDirection::descending;
};

// Repeated clicks on one header cycle descending, ascending, unsorted; a click on another column
// sorts it descending.
template <class Column>
std::optional<TableSort<Column>> next_table_sort(const std::optional<TableSort<Column>>& current,
                                                 const Column& clicked) {
    if (!current || !(current->column == clicked))
        return TableSort<Column>{clicked, SortDirection::descending};
    if (current->direction == SortDirection::ascending)
        return std::nullopt;
    return TableSort<Column>{clicked, SortDirection::ascending};
}

// Rows of a group share a key; a key whose first half is 0 marks a row without a group.
using TableGroupKey = std::pair<std::uint32_t, std::uint32_t>;

// The best value of one column, over all rows and per group; missing and non-finite values are
// ignored.
struct BestValueTracker {
    bool has_best = false;
    double best = 0.0;
    std::map<TableGroupKey, double> best_by_group;

    void record(TableGroupKey group, PerformanceDirection direction, std::optional<double> value);
};

}  // namespace kelvanor::desk
