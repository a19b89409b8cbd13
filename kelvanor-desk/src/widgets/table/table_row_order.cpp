/*
 * Sorts the laps inside each table group by the saved sort, and works out the next sort when a
 * header is clicked. ordered_table_groups compares laps through compare_table_members, which draws
 * an optional key from each lap for the sorted column and hands both keys to compare_keys. Times
 * and metric values come from the entries already prepared, or from the separate current values,
 * so nothing is computed from lap data here.
 */
#include "kelvanor-desk/widgets/table/table_row_order.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/widgets/table_columns.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
using telemetry::LapKind;

// These are the positions of the alternatives in the sort column's variant, which
// compare_table_members switches on; reordering the variant would sort by the wrong column.
constexpr std::size_t lap_column = 0;
constexpr std::size_t time_column = 1;

std::uint8_t lap_class(LapKind kind) {
    switch (kind) {
        case LapKind::InLap:
            return 0;
        case LapKind::OutLap:
            return 1;
        case LapKind::RegularLap:
            return 2;
        case LapKind::CurrentLap:
            return 3;
        case LapKind::DiscontinuousLap:
            return 4;
        case LapKind::OptimalLap:
            return 5;
    }
    return 5;
}

// Keys in ascending order with missing keys last; descending reverses the keys alone.
template <class Key, class Compare>
std::weak_ordering compare_keys(const std::optional<Key>& a, const std::optional<Key>& b,
                                wr::SortDirection direction, Compare compare) {
    // Returning before the direction is looked at keeps laps without a value at the bottom in both
    // directions.
    if (!a || !b) {
        if (!a && !b)
            return std::weak_ordering::equivalent;
        return a ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    const std::weak_ordering order = compare(*a, *b);
    if (direction == wr::SortDirection::ascending)
        return order;
    return 0 > order   ? std::weak_ordering::greater
           : 0 < order ? std::weak_ordering::less
                       : std::weak_ordering::equivalent;
}

// Plain comparison leaves NaN unordered, which would break the strict weak ordering that
// stable_sort requires. strong_order gives every double a place, with a positive NaN after
// infinity.
std::weak_ordering total_order(double a, double b) {
    return std::strong_order(a, b);
}

std::optional<double> lap_time_key(const TableLapRef& ref, const TableOrderInputs& inputs) {
    const auto entry = inputs.entries->find(ref.lap_key);
    return entry == inputs.entries->end() ? std::nullopt : entry->second.lap.time;
}

std::optional<double> metric_key(const TableLapRef& ref, const TableSortCell& cell,
                                 const TableOrderInputs& inputs) {
    // Values at the cursor are kept apart from the prepared ones, but both lists use the same flat
    // cell index. A missing map, lap or cell gives no key, so the lap sorts last.
    if (cell.current) {
        if (!inputs.current)
            return std::nullopt;
        const auto found = inputs.current->find(ref.lap_key);
        if (found == inputs.current->end() || cell.index >= found->second.cell_values.size())
            return std::nullopt;
        return found->second.cell_values[cell.index];
    }
    const auto entry = inputs.entries->find(ref.lap_key);
    if (entry == inputs.entries->end() || cell.index >= entry->second.lap.cell_values.size())
        return std::nullopt;
    return entry->second.lap.cell_values[cell.index];
}

}  // namespace

// The key is a class and then a number: regular lap 7 gives {2, 7} and an in lap gives {0, 0}.
// Only regular laps carry their number, so laps of another class tie and keep their given order.
std::optional<std::pair<std::uint8_t, std::uint64_t>> lap_sort_key(const TableLapRef& ref) {
    if (!ref.lap)
        return std::nullopt;
    // Tested before the lap's own type, so an optimal row gets the optimal class whatever type its
    // data reports.
    if (ref.optimal)
        return std::pair{lap_class(LapKind::OptimalLap), std::uint64_t{0}};
    const telemetry::LapType type = ref.lap->lap_type();
    return std::pair{lap_class(type.kind), type.is_regular() ? type.number : 0};
}

// Finds the flat index of the sorted cell. If the columns hold 2, 1 and 3 aggregations, the second
// aggregation of metric 2 is at 2 + 1 + 1 = 4. The result is empty for a lap or time sort, and for
// a saved sort whose metric or aggregation the columns no longer hold.
std::optional<TableSortCell> table_sort_cell(const TableSort& sort,
                                             const std::vector<TableColumnSource>& columns) {
    const auto* metric = std::get_if<wr::SavedMetricSortColumn>(&sort.column.value);
    if (!metric || metric->metric_index >= columns.size())
        return std::nullopt;
    std::size_t index = 0;
    for (std::size_t c = 0; c < metric->metric_index; ++c)
        index += columns[c].aggregations.size();
    const auto& held = columns[metric->metric_index].aggregations;
    for (std::size_t g = 0; g < held.size(); ++g) {
        if (same_saved_aggregation(held[g], metric->aggregation)) {
            const auto* kind = std::get_if<wr::AggregationKind>(&held[g].value);
            return TableSortCell{.index = index + g,
                                 .current = kind && *kind == wr::AggregationKind::current};
        }
    }
    return std::nullopt;
}

std::weak_ordering compare_table_members(const TableLapRef& a, const TableLapRef& b,
                                         const TableOrderInputs& inputs) {
    // inputs.sort must not be null here; ordered_table_groups returns early without one.
    const TableSort& sort = *inputs.sort;
    switch (sort.column.value.index()) {
        case lap_column:
            return compare_keys(
                lap_sort_key(a), lap_sort_key(b), sort.direction,
                [](const auto& x, const auto& y) -> std::weak_ordering { return x <=> y; });
        case time_column:
            return compare_keys(lap_time_key(a, inputs), lap_time_key(b, inputs), sort.direction,
                                total_order);
        default:
            break;
    }
    const auto cell = table_sort_cell(sort, *inputs.columns);
    // A sort that matches no column makes all laps equal, so the stable sort leaves them in their
    // given order.
    if (!cell)
        return std::weak_ordering::equivalent;
    return compare_keys(metric_key(a, *cell, inputs), metric_key(b, *cell, inputs), sort.direction,
                        total_order);
}

std::vector<TableLapGroup> ordered_table_groups(const std::vector<TableLapGroup>& groups,
                                                const TableOrderInputs& inputs) {
    std::vector<TableLapGroup> ordered = groups;
    if (!inputs.sort)
        return ordered;
    // Laps move only within their own group, and the groups keep their order.
    for (TableLapGroup& group : ordered)
        std::stable_sort(group.laps.begin(), group.laps.end(),
                         [&](const TableLapRef& a, const TableLapRef& b) {
                             return compare_table_members(a, b, inputs) < 0;
                         });
    return ordered;
}

bool same_sort_column(const wr::TableSortColumn& a, const wr::TableSortColumn& b) {
    if (a.value.index() != b.value.index())
        return false;
    const auto* x = std::get_if<wr::SavedMetricSortColumn>(&a.value);
    const auto* y = std::get_if<wr::SavedMetricSortColumn>(&b.value);
    // The variant indexes are equal by now, so a null here means both are the lap column or both
    // the time column, which have nothing more to compare.
    if (!x || !y)
        return true;
    return x->metric_index == y->metric_index &&
           same_saved_aggregation(x->aggregation, y->aggregation);
}

// Clicks on one column go from descending to ascending to unsorted; a click on another column
// starts again at descending.
std::optional<TableSort> next_table_sort(const std::optional<TableSort>& sort,
                                         const wr::TableSortColumn& clicked) {
    if (!sort || !same_sort_column(sort->column, clicked))
        return TableSort{.column = clicked, .direction = wr::SortDirection::descending};
    if (sort->direction == wr::SortDirection::descending)
        return TableSort{.column = clicked, .direction = wr::SortDirection::ascending};
    return std::nullopt;
}

}  // namespace kelvanor::desk
