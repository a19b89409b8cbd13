#pragma once
// Steps of a prepared lap table: the rows inside each group put into the table's sort order
// (stable, so equal rows keep their order), and the label of each aggregation column of a
// channel.

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

namespace kelvanor::desk {

// A group of the table: its key (a cell value) and its rows, as positions in the table's rows.
struct TableGroup {
    application::Json key;
    std::vector<std::size_t> rows;
    friend bool operator==(const TableGroup&, const TableGroup&) = default;
};

// Whether row a sorts before row b under the table's sort column, direction and lap data.
using TableRowBefore = std::function<bool(std::size_t a, std::size_t b)>;

std::vector<TableGroup> sorted_table_groups(std::span<const TableGroup> groups,
                                            const TableRowBefore& before);

using TableAggregation = application::records::script_settings::SavedAggregation;
// The label the table gives an aggregation of its channel.
using AggregationLabel = std::function<std::string(const TableAggregation&)>;

std::vector<std::pair<TableAggregation, std::string>> aggregation_column_labels(
    std::span<const TableAggregation> aggregations, const AggregationLabel& label);

}  // namespace kelvanor::desk
