#pragma once
// The order of the laps inside each group of the lap table widget: by lap (in-laps, out-laps,
// regular laps by number, the current lap, discontinuous laps, optimal laps), by time, or by one
// aggregation cell of a metric column, ascending or descending. Keys compare in IEEE total order;
// a lap without a key sorts last in either direction, and equal laps keep their source order.
// Groups keep their order and sector rows stay under their lap.

#include <compare>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/widgets/table/table_best_values.hpp"

namespace kelvanor::desk {

using TableSort = application::records::widgets::TableSort;

// (class, number) of a resolved lap; none for a lap that does not resolve.
std::optional<std::pair<std::uint8_t, std::uint64_t>> lap_sort_key(const TableLapRef& ref);

// The cell of the sort's aggregation in the row cells, and whether it is a `current` cell; none
// when the sort names no metric, a column past the end or an aggregation the column lacks.
struct TableSortCell {
    std::size_t index = 0;
    bool current = false;
};
std::optional<TableSortCell> table_sort_cell(const TableSort& sort,
                                             const std::vector<TableColumnSource>& columns);

struct TableOrderInputs {
    const TableSort* sort = nullptr;
    const std::vector<TableColumnSource>* columns = nullptr;
    const std::unordered_map<std::uint64_t, TableLapEntry>* entries = nullptr;
    const TableCurrentValuesMap* current = nullptr;
};

std::weak_ordering compare_table_members(const TableLapRef& a, const TableLapRef& b,
                                         const TableOrderInputs& inputs);

// The groups with each group's laps stably sorted; a copy in source order without a sort.
std::vector<TableLapGroup> ordered_table_groups(const std::vector<TableLapGroup>& groups,
                                                const TableOrderInputs& inputs);

// The sort after a click on a header: another column starts descending, the current column goes
// from descending to ascending, and from ascending to no sort.
std::optional<TableSort> next_table_sort(
    const std::optional<TableSort>& sort,
    const application::records::widgets::TableSortColumn& clicked);

// Whether two sort columns name the same header (a script aggregation by equal definition).
bool same_sort_column(const application::records::widgets::TableSortColumn& a,
                      const application::records::widgets::TableSortColumn& b);

}  // namespace kelvanor::desk
