/*
 * Prepares the lap table's rows: for each lap a main row and one row per sector, with label, time
 * and cells, and separately the best times among regular laps. build_table_entries calls
 * build_table_lap_entry for each lap reference, and lap and sector rows alike go through
 * fill_cells, which takes aggregates from the lap's series or works them out from the samples
 * inside the sector. Cells run by column and then by aggregation, with one text and one value for
 * each, so a cell position means the same thing in every row.
 */
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk/widgets/table_sector_aggregates.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
using telemetry::LapKind;

// A built-in aggregation other than `current`; none for `current` and scripts, whose cells the
// rows do not fill.
std::optional<telemetry::Aggregation> row_aggregation(const TableMetricAggregation& aggregation) {
    const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value);
    if (!kind || *kind == wr::AggregationKind::current)
        return std::nullopt;
    // The cast carries the number across unchanged, so matching entries of the two enumerations
    // must have equal values. An entry inserted in just one of them would make cells show a
    // different aggregate.
    return static_cast<telemetry::Aggregation>(*kind);
}

// A median costs a copy and a partial sort of the sector's samples, so fill_cells asks first
// whether the column shows one. An aggregation without a built-in kind gives none, which compares
// unequal to Median.
bool asks_median(const TableColumnSource& column) {
    return std::any_of(column.aggregations.begin(), column.aggregations.end(),
                       [](const TableMetricAggregation& a) {
                           return row_aggregation(a) == telemetry::Aggregation::Median;
                       });
}

// Whether [start, end] holds every statistic sample of the series: the sector is the whole lap,
// whose aggregates the series keeps.
bool covers_series(const traces::LapSeries& series, double start, double end) {
    const auto samples = series.statistic_samples_snapshot();
    // Reading just the two ends is enough for samples in rising x. Samples from 10.0 to 95.0 are
    // covered by a sector from 9.8 to 95.0, but not by one from 10.1 to 95.0.
    return samples && !samples->empty() && samples->front().x >= start && samples->back().x <= end;
}

// The lap time span of a sector, when it has one.
struct SectorTimes {
    double start = 0.0;
    double end = 0.0;
};

std::optional<SectorTimes> sector_times(const telemetry::LapView& lap,
                                        const telemetry::LapSectorSpan& span) {
    const auto start = lap.time_at(span.start);
    const auto end = lap.time_at(span.end);
    if (!start || !end)
        return std::nullopt;
    return SectorTimes{*start, *end};
}

void fill_cells(TableRow& row, const TableLapRef& ref,
                const std::vector<TableColumnSource>& columns,
                const std::optional<SectorTimes>& span) {
    for (const TableColumnSource& column : columns) {
        const traces::LapSeries* series = column.series ? column.series(ref) : nullptr;
        // A sector's samples are gathered once for all of the column's aggregations.
        const bool whole_lap =
            series && (!row.sector || (span && covers_series(*series, span->start, span->end)));
        std::optional<SectorAggregates> inside;
        if (series && !whole_lap && span) {
            const auto samples = series->statistic_samples_snapshot();
            if (samples)
                inside.emplace(samples_between(*samples, span->start, span->end),
                               asks_median(column));
        }
        for (const TableMetricAggregation& aggregation : column.aggregations) {
            std::optional<double> value;
            if (const auto kind = row_aggregation(aggregation); kind && series) {
                if (whole_lap)
                    value = series->aggregate(*kind);
                else if (inside)
                    value = inside->value(*kind);
            }
            // A NaN or infinite aggregate is dropped before the text is made, so a dash always
            // comes with an empty value. Something is pushed even without a value, or the later
            // cells would shift to the left.
            if (value && !std::isfinite(*value))
                value.reset();
            row.cell_texts.push_back(value ? table_value_text(*value, column.channel) : "-");
            row.cell_values.push_back(value);
        }
    }
}

std::string sector_label(std::size_t index, const std::vector<std::string>& sector_names) {
    // A missing name and an empty one fall back alike: index 0 becomes S1.
    if (index < sector_names.size() && !sector_names[index].empty())
        return sector_names[index];
    return fmt::format("S{}", index + 1);
}

// The row of sector `index`, from the lap's part in it (none when the lap does not cover it).
TableRow sector_row(const TableLapRef& ref, std::size_t index,
                    const std::optional<telemetry::LapSectorSpan>& span,
                    const std::vector<TableColumnSource>& columns,
                    const std::vector<std::string>& sector_names) {
    TableRow row{.sector = index, .label = sector_label(index, sector_names)};
    std::optional<SectorTimes> times;
    if (span) {
        // The lap is dereferenced without a check here. build_table_lap_entry returns early for a
        // lap that does not resolve, before it makes any sector row.
        times = sector_times(*ref.lap, *span);
        if (times)
            row.lap_time_span = std::pair{times->start, times->end};
        // A sector that is not complete keeps its time span, so its cells can still be filled, but
        // it gets no time and cannot count for a best.
        if (span->status == telemetry::SectorStatus::Complete)
            row.time = telemetry::sector_duration(*span);
    }
    row.counts_for_best = row.time.has_value() && std::isfinite(*row.time);
    row.time_text = row.time ? telemetry::format_lap_time(*row.time) : "-";
    fill_cells(row, ref, columns, times);
    return row;
}

// The lowest of the two, a stored NaN giving way to the number.
double keep_lower(double stored, double value) {
    // With a NaN stored, 31.2 is taken; with 30.9 stored, 31.2 is not. A NaN value never displaces
    // a stored number, since its comparison is false.
    return std::isnan(stored) || value < stored ? value : stored;
}

void note_sector_bests(std::vector<double>& bests,
                       const std::vector<std::optional<telemetry::LapSectorSpan>>& spans) {
    // The list grows to the longest lap seen and never shrinks, so laps with fewer sectors leave
    // the later bests untouched.
    if (bests.size() < spans.size())
        bests.resize(spans.size(), no_table_best);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto& span = spans[i];
        if (!span || span->status != telemetry::SectorStatus::Complete)
            continue;
        const auto duration = telemetry::sector_duration(*span);
        if (duration && std::isfinite(*duration))
            bests[i] = keep_lower(bests[i], *duration);
    }
}

}  // namespace

std::string table_lap_label(const telemetry::LapType& type) {
    switch (type.kind) {
        case LapKind::RegularLap:
            return std::to_string(type.number);
        case LapKind::DiscontinuousLap:
            return "Discontinuous";
        case LapKind::CurrentLap:
            return "LIVE";
        case LapKind::OptimalLap:
            return "OPT";
        case LapKind::InLap:
        case LapKind::OutLap:
            return "\u2013";
    }
    // Each case above returns, so this is reached just by a kind outside the list.
    return "\u2013";
}

// The number of cells fill_cells adds to a row, which lets a row be filled with dashes without any
// lap data.
std::size_t table_cell_count(const std::vector<TableColumnSource>& columns) {
    std::size_t count = 0;
    for (const TableColumnSource& column : columns)
        count += column.aggregations.size();
    return count;
}

std::string table_value_text(double value,
                             const std::optional<telemetry::scripting::Channel>& channel) {
    std::string text;
    write_table_value_text(value, channel, text);
    return text;
}

// Written as fmt's "{:.Nf}" writes it (both round the exact value), without parsing a format
// string for each of the table's cells every frame.
void write_table_value_text(double value,
                            const std::optional<telemetry::scripting::Channel>& channel,
                            std::string& out) {
    const std::uint16_t decimals = channel ? traces::display_precision(*channel, value) : 2;
    // 64 characters hold ordinary values. A number such as 1e70 has 71 digits before the point, so
    // to_chars reports an error and fmt writes it instead. to_chars adds no terminator, which is
    // why the length comes from written.ptr.
    std::array<char, 64> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                       std::chars_format::fixed, decimals);
    if (written.ec == std::errc()) {
        out.assign(digits.data(), written.ptr);
        return;
    }
    out = fmt::format("{:.{}f}", value, decimals);  // longer than the room above
}

TableLapEntry build_table_lap_entry(const TableLapRef& ref,
                                    const std::vector<TableColumnSource>& columns,
                                    const std::vector<std::string>& sector_names) {
    TableLapEntry entry;
    TableRow& row = entry.lap;
    if (!ref.lap) {
        // A lap that no longer resolves keeps its place, a dash in every text.
        const std::string dash(1, '-');
        row.label = dash;
        row.time_text = dash;
        row.is_optimal = ref.optimal;
        // Sized as fill_cells would have left them, so a cell position is valid in this row too.
        // The entry gets no sector rows.
        row.cell_texts.assign(table_cell_count(columns), dash);
        row.cell_values.assign(table_cell_count(columns), std::nullopt);
        return entry;
    }
    // The reference's optimal flag outranks the lap's own type, so such a row reads OPT whatever
    // lap_type() returns.
    const telemetry::LapType type =
        ref.optimal ? telemetry::LapType::of(LapKind::OptimalLap) : ref.lap->lap_type();
    row.label = table_lap_label(type);
    row.is_optimal = type.kind == LapKind::OptimalLap;
    row.counts_for_best = type.kind == LapKind::RegularLap || row.is_optimal;
    const double duration = ref.lap->duration();
    // A duration that is not finite leaves the time unset, and the text becomes a dash.
    if (std::isfinite(duration))
        row.time = duration;
    row.time_text = row.time ? telemetry::format_lap_time(*row.time) : "-";
    fill_cells(row, ref, columns, std::nullopt);
    const auto spans = ref.lap->sectors();
    entry.sectors.reserve(spans.size());
    // A sector the lap has no part in still gets a row, so the position in entry.sectors stays the
    // sector's index.
    for (std::size_t i = 0; i < spans.size(); ++i)
        entry.sectors.push_back(sector_row(ref, i, spans[i], columns, sector_names));
    return entry;
}

std::unordered_map<std::uint64_t, TableLapEntry> build_table_entries(
    const std::vector<TableLapGroup>& groups, const std::vector<TableColumnSource>& columns,
    const std::vector<std::string>& sector_names) {
    std::unordered_map<std::uint64_t, TableLapEntry> entries;
    for (const TableLapGroup& group : groups) {
        // When a lap key comes up again, in the same group or a later one, the later entry
        // replaces the earlier.
        for (const TableLapRef& ref : group.laps)
            entries.insert_or_assign(ref.lap_key,
                                     build_table_lap_entry(ref, columns, sector_names));
    }
    return entries;
}

// The track's sector names, for the sector rows' labels.
std::vector<std::string> table_sector_names(const std::vector<TableLapGroup>& groups) {
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            // The first lap that resolves and has a track names the sectors for the whole table;
            // laps after it are not looked at.
            if (!ref.lap || !ref.lap->track())
                continue;
            std::vector<std::string> names;
            // An unnamed sector keeps an empty place, so the names after it stay at their sector's
            // index. sector_label then turns the empty name into its number.
            for (const auto& sector : ref.lap->track()->sectors())
                names.push_back(sector.name.value_or(""));
            return names;
        }
    }
    return {};
}

BestTimes compute_best_times(const std::vector<TableLapGroup>& groups) {
    BestTimes best;
    for (const TableLapGroup& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            // Skipping here leaves out the lap's sectors too, so a fast sector in an in, out, live
            // or discontinuous lap sets no best.
            if (!ref.lap || ref.optimal || ref.lap->lap_type().kind != LapKind::RegularLap)
                continue;
            const double time = ref.lap->duration();
            // A lap without a finite duration sets no lap best, yet its complete sectors are still
            // noted below.
            if (std::isfinite(time)) {
                best.best_lap = keep_lower(best.best_lap, time);
                if (ref.outing_key) {
                    // try_emplace starts an outing at its first real time. Creating the entry with
                    // operator[] would start it at 0.0, which keep_lower would then hold as the
                    // lowest.
                    auto [it, inserted] = best.best_lap_per_file.try_emplace(*ref.outing_key, time);
                    if (!inserted)
                        it->second = keep_lower(it->second, time);
                }
            }
            const auto spans = ref.lap->sectors();
            note_sector_bests(best.best_sectors, spans);
            // Here operator[] does fit: a new outing starts with an empty list, which
            // note_sector_bests grows to the lap's sector count.
            if (ref.outing_key)
                note_sector_bests(best.best_sectors_per_file[*ref.outing_key], spans);
        }
    }
    return best;
}

}  // namespace kelvanor::desk
