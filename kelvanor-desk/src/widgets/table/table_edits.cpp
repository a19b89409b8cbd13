/*
 * Each edit works on a copy of the saved table and leaves the one passed in as it was. An empty
 * result means there is nothing to store, because an index is out of range or a check found that
 * the edit would change nothing. The saved sort names its column by metric index and aggregation,
 * so edits that remove a metric, or remove or replace an aggregation, also correct the sort in the
 * same copy.
 */
#include "kelvanor-desk/widgets/table/table_edits.hpp"

#include <algorithm>
#include <cctype>

#include "kelvanor-desk/widgets/table_columns.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;

// Empty text counts as blank, since all_of holds for an empty range. The parameter is unsigned
// char because isspace is undefined for negative char values, which bytes outside ASCII can have.
bool blank(const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

// Null when the table is unsorted or sorted by something other than a metric. The pointer leads
// into the table passed in, so callers pass the original and can reset or change the copy's sort
// while still reading it.
const wr::SavedMetricSortColumn* metric_sort(const TableSaved& table) {
    return table.sort ? std::get_if<wr::SavedMetricSortColumn>(&table.sort->column.value) : nullptr;
}

}  // namespace

EditedTable with_table_name(const TableSaved& table, std::string text) {
    if (table.name == text)
        return std::nullopt;
    TableSaved edited = table;
    edited.name = std::move(text);
    return edited;
}

EditedTable with_table_scope(const TableSaved& table, wr::TableLapScope scope) {
    if (table.scope == scope)
        return std::nullopt;
    TableSaved edited = table;
    edited.scope = scope;
    return edited;
}

EditedTable with_metric_label(const TableSaved& table, std::size_t index, std::string text) {
    if (index >= table.metrics.size())
        return std::nullopt;
    std::optional<std::string> label;
    // Blank text clears the name, and table_metric_label then falls back to the channel's label.
    if (!blank(text))
        label = std::move(text);
    TableSaved edited = table;
    edited.metrics[index].name = std::move(label);
    return edited;
}

EditedTable with_metric_direction(const TableSaved& table, std::size_t index,
                                  std::optional<wr::PerformanceDirection> better) {
    // The range test has to come first, as the comparison after it reads metrics[index].
    if (index >= table.metrics.size() || table.metrics[index].better == better)
        return std::nullopt;
    TableSaved edited = table;
    edited.metrics[index].better = better;
    return edited;
}

EditedTable with_metric_channel(const TableSaved& table, std::size_t index,
                                std::optional<telemetry::scripting::Channel> channel) {
    if (index >= table.metrics.size() || table.metrics[index].channel.channel == channel)
        return std::nullopt;
    TableSaved edited = table;
    edited.metrics[index].channel.channel = std::move(channel);
    return edited;
}

// Appending leaves the indexes of the existing metrics alone, so a saved sort needs no correction.
TableSaved with_metric_added(const TableSaved& table) {
    TableSaved edited = table;
    wr::PersistedTableMetric metric;
    metric.aggregations = {TableAggregation{wr::AggregationKind::current}};
    edited.metrics.push_back(std::move(metric));
    return edited;
}

EditedTable with_column_removed(const TableSaved& table, std::size_t index) {
    if (index >= table.metrics.size())
        return std::nullopt;
    TableSaved edited = table;
    edited.metrics.erase(edited.metrics.begin() + static_cast<std::ptrdiff_t>(index));
    // With the sort on metric 3, removing metric 3 clears the sort, removing metric 1 moves it to
    // 2, and removing metric 4 leaves it alone.
    if (const auto* sorted = metric_sort(table)) {
        if (sorted->metric_index == index)
            edited.sort.reset();
        else if (sorted->metric_index > index)
            std::get<wr::SavedMetricSortColumn>(edited.sort->column.value).metric_index -= 1;
    }
    return edited;
}

EditedTable with_aggregation_added(const TableSaved& table, std::size_t index,
                                   const TableAggregation& aggregation) {
    if (index >= table.metrics.size())
        return std::nullopt;
    const auto& held = table.metrics[index].aggregations;
    // A metric may not gain an equal aggregation twice: the sort finds its column by comparing
    // aggregations, so it could not tell two equal ones apart.
    if (std::ranges::any_of(held, [&](const TableAggregation& a) {
            return same_saved_aggregation(a, aggregation);
        }))
        return std::nullopt;
    TableSaved edited = table;
    edited.metrics[index].aggregations.push_back(aggregation);
    return edited;
}

EditedTable with_aggregation_removed(const TableSaved& table, std::size_t index,
                                     std::size_t position) {
    if (index >= table.metrics.size() || position >= table.metrics[index].aggregations.size())
        return std::nullopt;
    const TableAggregation removed = table.metrics[index].aggregations[position];
    TableSaved edited = table;
    // Erases by equality rather than by position, so if the saved table holds duplicates they go
    // together, and a sort cleared below had no equal column left. The metric itself stays, even
    // with no aggregations.
    std::erase_if(edited.metrics[index].aggregations,
                  [&](const TableAggregation& a) { return same_saved_aggregation(a, removed); });
    if (const auto* sorted = metric_sort(table);
        sorted && sorted->metric_index == index &&
        same_saved_aggregation(sorted->aggregation, removed))
        edited.sort.reset();
    return edited;
}

EditedTable with_aggregation_replaced(const TableSaved& table, std::size_t index,
                                      std::size_t position, const TableAggregation& replacement) {
    if (index >= table.metrics.size() || position >= table.metrics[index].aggregations.size())
        return std::nullopt;
    const auto& held = table.metrics[index].aggregations;
    // The position being replaced is searched too, so putting the same aggregation back counts as
    // no change.
    if (std::ranges::any_of(held, [&](const TableAggregation& a) {
            return same_saved_aggregation(a, replacement);
        }))
        return std::nullopt;
    TableSaved edited = table;
    const TableAggregation old = held[position];
    edited.metrics[index].aggregations[position] = replacement;
    // The sort follows the replaced column and keeps its direction: sorted by Max, a change of Max
    // to Mean leaves the table sorted by Mean.
    if (const auto* sorted = metric_sort(table);
        sorted && sorted->metric_index == index && same_saved_aggregation(sorted->aggregation, old))
        std::get<wr::SavedMetricSortColumn>(edited.sort->column.value).aggregation = replacement;
    return edited;
}

}  // namespace kelvanor::desk
