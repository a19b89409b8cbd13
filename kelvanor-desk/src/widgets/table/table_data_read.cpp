/*
 * Reads the lap table into plain rows with texts, values and marks of best, up to a row limit.
 * read_table_data first counts what could be listed, then walks the groups again, spending one
 * unit of budget on each heading, lap and sector it writes; data_row fills the cells from the
 * prepared entries, the cursor's values and the bests. total_rows ignores the limit, so a caller
 * can tell a cut read from a full one. The pointers in the inputs must be set.
 */
#include "kelvanor-desk/widgets/table/table_data_read.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/widgets/table/table_labels.hpp"

namespace kelvanor::desk {

namespace {

constexpr std::size_t cell_budget = 50000;

// The mark of a value against the overall best and the lap's outing's best.
TableBestMark mark(double value, double overall, double outing, TableLapScope scope) {
    // In this scope a value that matches the table's best is marked as selection, and the outing's
    // best plays no part.
    if (scope == TableLapScope::selected)
        return best_value_tone(value, overall, no_table_best) == LapTimeTone::GlobalBest
                   ? TableBestMark::selection
                   : TableBestMark::none;
    switch (best_value_tone(value, overall, outing)) {
        case LapTimeTone::GlobalBest:
            return TableBestMark::overall;
        case LapTimeTone::FileBest:
            return TableBestMark::outing;
        default:
            return TableBestMark::none;
    }
}

TableBestMark time_mark(const TableRow& row, const TableLapRef& ref, bool optimal,
                        const BestTimes& best, TableLapScope scope) {
    // Optimal laps carry no mark, nor do rows without a finite time or rows that don't count for
    // best, even if their time equals it.
    if (optimal || !row.time || !std::isfinite(*row.time) || !row.counts_for_best)
        return TableBestMark::none;
    double overall = best.best_lap;
    double outing = no_table_best;
    if (row.sector) {
        // A sector beyond the list has no best; keeping best_lap here would compare a sector time
        // with a lap time.
        overall =
            *row.sector < best.best_sectors.size() ? best.best_sectors[*row.sector] : no_table_best;
        if (ref.outing_key) {
            const auto found = best.best_sectors_per_file.find(*ref.outing_key);
            if (found != best.best_sectors_per_file.end() && *row.sector < found->second.size())
                outing = found->second[*row.sector];
        }
    } else if (ref.outing_key) {
        const auto found = best.best_lap_per_file.find(*ref.outing_key);
        if (found != best.best_lap_per_file.end())
            outing = found->second;
    }
    return mark(*row.time, overall, outing, scope);
}

TableDataRow data_row(const TableRow& row, const TableLapRef& ref, bool optimal,
                      const TableCurrentValues* at_cursor, const TableDataInputs& in) {
    TableDataRow data{.sector = row.sector,
                      .time = row.time && std::isfinite(*row.time) ? row.time : std::nullopt,
                      .label = row.label,
                      .time_text = row.time_text,
                      .cells = {},
                      .counts_for_best = row.counts_for_best,
                      .is_optimal = row.is_optimal,
                      .time_best = time_mark(row, ref, optimal, *in.best_times, in.scope)};
    const std::vector<ColumnBest>* bests = in.best_values->of(row.sector);
    // Runs over the table's cells, not the row's, so a row with fewer values still gets a dash and
    // no value there and data.cells lines up with in.cells.
    for (std::size_t j = 0; j < in.cells->size(); ++j) {
        const TableCellColumn& cell = (*in.cells)[j];
        TableDataCell out{.text = table_cell_text(row, j, cell.current, at_cursor),
                          .value = table_cell_value(row, j, cell.current, at_cursor),
                          .best = TableBestMark::none};
        // Cleared before the mark is chosen, so a non-finite value gets none; its text stays as
        // prepared.
        if (out.value && !std::isfinite(*out.value))
            out.value.reset();
        if (!optimal && cell.better && out.value && bests && j < bests->size()) {
            const ColumnBest& best = (*bests)[j];
            double outing = no_table_best;
            if (ref.outing_key) {
                const auto found = best.best_per_file.find(*ref.outing_key);
                if (found != best.best_per_file.end())
                    outing = found->second;
            }
            out.best = mark(*out.value, best.best.value_or(no_table_best), outing, in.scope);
        }
        data.cells.push_back(std::move(out));
    }
    return data;
}

std::optional<std::string> partial_tag(const TableLapRef& ref) {
    if (!ref.lap || ref.optimal)
        return std::nullopt;
    switch (ref.lap->lap_type().kind) {
        case telemetry::LapKind::InLap:
            return "IN";
        case telemetry::LapKind::OutLap:
            return "OUT";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::size_t table_row_budget(std::size_t columns, std::size_t max_rows) {
    // No columns count as one, which avoids a division by zero.
    const std::size_t per_row = std::max<std::size_t>(columns, 1);
    // With 4 columns, 50000 / 4 gives 12500 rows, cut to max_rows if that is lower. A row wider
    // than the budget gives 0, which the next line raises to 1, while a max_rows of 0 still gives
    // 0.
    const std::size_t rows = per_row <= cell_budget ? cell_budget / per_row : 0;
    return std::min(std::max<std::size_t>(rows, 1), max_rows);
}

TableDataRead read_table_data(const TableDataInputs& in, std::size_t max_rows,
                              bool include_sectors) {
    TableDataRead read;
    const bool all = in.scope == TableLapScope::all;
    for (const TableLapGroup& group : *in.groups) {
        // Headings count in the all scope alone, and laps without an entry are left out, as in the
        // walk below. One group of two laps with three sectors each totals 9 with sectors and 3
        // without.
        read.total_rows += all ? 1 : 0;
        for (const TableLapRef& ref : group.laps) {
            const auto entry = in.entries->find(ref.lap_key);
            if (entry != in.entries->end())
                read.total_rows += 1 + (include_sectors ? entry->second.sectors.size() : 0);
        }
    }
    std::size_t budget = table_row_budget(in.cells->size(), max_rows);
    for (const TableLapGroup& group : *in.groups) {
        const std::uint64_t key = table_group_key(group);
        // Expansion is reported, not obeyed: the laps of a collapsed group are still read. In
        // other scopes no heading is written and the group counts as expanded.
        const bool expanded = !all || in.group_expanded(key);
        if (all) {
            if (budget == 0)
                return read;
            --budget;
            read.rows.push_back({.group = TableDataGroup{.name = group.label,
                                                         .laps = group.laps.size(),
                                                         .expanded = expanded},
                                 .lap = std::nullopt});
        }
        for (const TableLapRef& ref : group.laps) {
            const auto entry = in.entries->find(ref.lap_key);
            if (entry == in.entries->end())
                continue;
            if (budget == 0)
                return read;
            --budget;
            const auto cursor = in.current->find(ref.lap_key);
            const TableCurrentValues* at_cursor =
                cursor == in.current->end() ? nullptr : &cursor->second;
            // Either source can call the lap optimal, and the flag is passed on to its sectors,
            // which then carry no marks either.
            const bool optimal = ref.optimal || entry->second.lap.is_optimal;
            TableDataLap lap{.lap_key = ref.lap_key,
                             .partial = partial_tag(ref),
                             .group_expanded = expanded,
                             .sectors_expanded = in.lap_expanded(ref.lap_key),
                             .row = data_row(entry->second.lap, ref, optimal, at_cursor, in),
                             .sectors = {}};
            for (const TableRow& sector : entry->second.sectors) {
                // The lap is kept with the sectors that fit: with 3 units left, a lap of five
                // sectors takes one for itself and gets two sectors.
                if (!include_sectors || budget == 0)
                    break;
                --budget;
                lap.sectors.push_back(data_row(sector, ref, optimal, at_cursor, in));
            }
            read.rows.push_back({.group = std::nullopt, .lap = std::move(lap)});
        }
    }
    return read;
}

}  // namespace kelvanor::desk
