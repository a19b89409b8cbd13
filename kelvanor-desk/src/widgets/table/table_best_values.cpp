/*
 * Works out what the lap table's metric cells hold, which values are best, and the colour name for
 * a time or value. Columns are flattened into cells, one per aggregation, and the cell index j
 * links the cell list, a row's texts and values, the cursor's values and the bests, so these must
 * come from the same columns in the same order. write_current_values refreshes the cursor's
 * values; compute_best_metric_values reads them with the lap entries, and table_metric_color
 * compares against its result.
 */
#include "kelvanor-desk/widgets/table/table_best_values.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/lap_table/lap_table.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;

bool is_current(const TableMetricAggregation& aggregation) {
    const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value);
    return kind && *kind == wr::AggregationKind::current;
}

// A missing or non-finite best gives way to the new value, whatever that is, so callers must pass
// a finite one. With lower as better, 3.0 then 2.5 leaves 2.5.
double keep_better(std::optional<double> best, double value, PerformanceDirection better) {
    if (!best || !std::isfinite(*best))
        return value;
    return better == PerformanceDirection::higher ? std::max(*best, value) : std::min(*best, value);
}

// Whether the cursor's value of a lap shows on this row.
bool shows_cursor_value(const TableRow& row, const TableCurrentValues* at_cursor) {
    // Given cursor values, a lap row shows them wherever the cursor is, while the row of sector 2
    // shows them only with the cursor in sector 2.
    return at_cursor && (!row.sector || row.sector == at_cursor->sector);
}

// Folds one row into the bests, cell by cell. Cells without a better direction, and missing or
// non-finite values, leave their bests untouched.
void note_row(const TableRow& row, const TableLapRef& ref, const TableCurrentValues* at_cursor,
              const std::vector<TableCellColumn>& cells, std::vector<ColumnBest>& bests) {
    if (bests.size() < cells.size())
        bests.resize(cells.size());
    for (std::size_t j = 0; j < cells.size(); ++j) {
        if (!cells[j].better)
            continue;
        const auto value = table_cell_value(row, j, cells[j].current, at_cursor);
        if (!value || !std::isfinite(*value))
            continue;
        ColumnBest& best = bests[j];
        best.best = keep_better(best.best, *value, *cells[j].better);
        // A lap without an outing key still counts towards the overall best, just not towards a
        // per-file one.
        if (!ref.outing_key)
            continue;
        // try_emplace leaves an existing entry alone, so one lookup serves both a file's first
        // value and the comparison with a held one.
        auto [it, inserted] = best.best_per_file.try_emplace(*ref.outing_key, *value);
        if (!inserted)
            it->second = keep_better(it->second, *value, *cells[j].better);
    }
}

std::string_view tone_name(LapTimeTone tone) {
    switch (tone) {
        case LapTimeTone::GlobalBest:
            return "global_best";
        case LapTimeTone::FileBest:
            return "file_best";
        case LapTimeTone::Optimal:
            return "optimal";
        case LapTimeTone::Muted:
            return "muted";
        case LapTimeTone::Normal:
            return "support";
    }
    return "support";
}

// The global and file bests a scope compares against: with `selected` the table's best stands
// as the file best and nothing is global.
std::pair<double, double> scoped_bests(double global, double file, TableLapScope scope) {
    if (scope == TableLapScope::selected)
        return {no_table_best, global};
    return {global, file};
}

}  // namespace

std::vector<TableCellColumn> table_cell_columns(
    const std::vector<TableColumnSource>& columns,
    const std::vector<std::optional<PerformanceDirection>>& better) {
    std::vector<TableCellColumn> cells;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // With two aggregations on the first column and one on the second, cells 0 and 1 belong to
        // the first and cell 2 to the second. If better is shorter than columns, the remaining
        // columns have no direction.
        for (const TableMetricAggregation& aggregation : columns[c].aggregations)
            cells.push_back({.better = c < better.size() ? better[c] : std::nullopt,
                             .current = is_current(aggregation)});
    }
    return cells;
}

const std::vector<ColumnBest>* BestMetricValues::of(
    const std::optional<std::size_t>& sector) const {
    if (!sector)
        return &lap_rows;
    // Null tells the caller that no bests were built for this sector, while lap rows give a list
    // even when it is empty.
    const auto found = sector_rows.find(*sector);
    return found == sector_rows.end() ? nullptr : &found->second;
}

std::optional<double> table_cell_value(const TableRow& row, std::size_t j, bool current,
                                       const TableCurrentValues* at_cursor) {
    // A current cell reads the cursor's values and never falls back to the row's own. An index
    // past the end reads as no value.
    if (current) {
        if (!shows_cursor_value(row, at_cursor) || j >= at_cursor->cell_values.size())
            return std::nullopt;
        return at_cursor->cell_values[j];
    }
    return j < row.cell_values.size() ? row.cell_values[j] : std::nullopt;
}

std::string table_cell_text(const TableRow& row, std::size_t j, bool current,
                            const TableCurrentValues* at_cursor) {
    if (current) {
        if (!shows_cursor_value(row, at_cursor) || j >= at_cursor->cell_texts.size())
            return "-";
        return at_cursor->cell_texts[j];
    }
    return j < row.cell_texts.size() ? row.cell_texts[j] : "-";
}

void write_current_values(const std::vector<TableLapGroup>& groups,
                          const std::vector<TableColumnSource>& columns,
                          const TableCursorValue& value, const TableCursorSector& sector,
                          TableCurrentValuesMap& current) {
    const auto cells = table_cell_columns(columns, {});
    // No cell follows the cursor, so the map is emptied and later lookups find no cursor values.
    if (std::none_of(cells.begin(), cells.end(), [](const auto& c) { return c.current; })) {
        current.clear();
        return;
    }
    std::vector<std::uint64_t> listed;
    std::size_t lap_index = 0;
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            // Counted before the skip below, so index is the position across the groups, refs
            // without a lap included: groups of 3 and 2 laps give the second group indices 3 and
            // 4.
            const std::size_t index = lap_index++;
            if (!ref.lap)
                continue;
            listed.push_back(ref.lap_key);
            // An existing entry is written over in place, so every cell has to be assigned below,
            // also those without a value, or an old one would stay.
            TableCurrentValues& values = current[ref.lap_key];
            values.sector = sector(ref);
            values.cell_texts.resize(cells.size());
            values.cell_values.resize(cells.size());
            std::size_t j = 0;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                std::optional<double> at_cursor;
                bool asked = false;
                for (std::size_t a = 0; a < columns[c].aggregations.size(); ++a, ++j) {
                    std::optional<double> v;
                    if (cells[j].current) {
                        // The value is fetched at most once per column and lap. The flag is set
                        // after an empty answer too, so a second current cell doesn't ask again.
                        if (!asked)
                            at_cursor = value(c, index, ref);
                        asked = true;
                        v = at_cursor && std::isfinite(*at_cursor) ? at_cursor : std::nullopt;
                    }
                    if (v)
                        write_table_value_text(*v, columns[c].channel, values.cell_texts[j]);
                    else
                        values.cell_texts[j].assign(1, '-');
                    values.cell_values[j] = v;
                }
            }
        }
    }
    // Laps no longer listed lose their values.
    std::sort(listed.begin(), listed.end());
    // A lap listed in two groups has one map entry, so duplicates must go before the sizes are
    // compared. Each listed key is in the map by now, so equal sizes mean there is nothing stale
    // to erase.
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (current.size() != listed.size())
        std::erase_if(current, [&](const auto& entry) {
            return !std::binary_search(listed.begin(), listed.end(), entry.first);
        });
}

BestMetricValues compute_best_metric_values(
    const std::vector<TableLapGroup>& groups,
    const std::unordered_map<std::uint64_t, TableLapEntry>& entries,
    const TableCurrentValuesMap& current, const std::vector<TableCellColumn>& cells) {
    BestMetricValues best;
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            // Bests come from regular laps alone, so an in or out lap can be compared with them
            // but never sets them.
            if (!ref.lap || ref.optimal ||
                ref.lap->lap_type().kind != telemetry::LapKind::RegularLap)
                continue;
            const auto entry = entries.find(ref.lap_key);
            if (entry == entries.end())
                continue;
            const auto cursor = current.find(ref.lap_key);
            const TableCurrentValues* at_cursor =
                cursor == current.end() ? nullptr : &cursor->second;
            note_row(entry->second.lap, ref, at_cursor, cells, best.lap_rows);
            // A sector row must have its sector set here, as it is the key of the list it is noted
            // in.
            for (const TableRow& sector : entry->second.sectors)
                note_row(sector, ref, at_cursor, cells, best.sector_rows[*sector.sector]);
        }
    }
    return best;
}

std::string_view table_time_color(const TableRow& row, const TableLapRef& ref, bool of_optimal_lap,
                                  const BestTimes& best, TableLapScope scope) {
    // Both bests start as absent and stay so when the sector index is beyond the list or the
    // outing has no entry.
    double global = no_table_best;
    double file = no_table_best;
    if (row.sector) {
        if (of_optimal_lap)
            return "support";
        if (*row.sector < best.best_sectors.size())
            global = best.best_sectors[*row.sector];
        if (ref.outing_key) {
            const auto found = best.best_sectors_per_file.find(*ref.outing_key);
            if (found != best.best_sectors_per_file.end() && *row.sector < found->second.size())
                file = found->second[*row.sector];
        }
    } else {
        // Decided before the time is looked at, so an optimal lap's own row is never muted.
        if (row.is_optimal)
            return "optimal";
        global = best.best_lap;
        if (ref.outing_key) {
            const auto found = best.best_lap_per_file.find(*ref.outing_key);
            if (found != best.best_lap_per_file.end())
                file = found->second;
        }
    }
    if (!row.time || !std::isfinite(*row.time) || !row.counts_for_best)
        return "muted";
    const auto [scoped_global, scoped_file] = scoped_bests(global, file, scope);
    return tone_name(best_value_tone(*row.time, scoped_global, scoped_file));
}

std::string_view table_metric_color(std::optional<double> value, std::size_t j, const TableRow& row,
                                    const TableLapRef& ref, bool of_optimal_lap,
                                    const TableCellColumn& cell, const BestMetricValues& best,
                                    TableLapScope scope) {
    if (!cell.better || of_optimal_lap)
        return "support";
    if (!value || !std::isfinite(*value))
        return "disabled_foreground";
    const std::vector<ColumnBest>* bests = best.of(row.sector);
    if (!bests || j >= bests->size())
        return "support";
    const ColumnBest& column = (*bests)[j];
    const double overall = column.best.value_or(no_table_best);
    // The table's best goes in as the file best with no global one, the same swap scoped_bests
    // makes for times.
    if (scope == TableLapScope::selected)
        return tone_name(best_value_tone(*value, no_table_best, overall));
    if (!ref.outing_key)
        return tone_name(best_value_tone(*value, overall, no_table_best));
    const auto file = column.best_per_file.find(*ref.outing_key);
    return tone_name(best_value_tone(
        *value, overall, file == column.best_per_file.end() ? no_table_best : file->second));
}

}  // namespace kelvanor::desk
