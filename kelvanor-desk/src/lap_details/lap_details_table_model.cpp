// The lap details table's model: its sort, its rows (label, order key, time, sector and metric
// values), the groups per outing with the loaded-wide bests, and the tone of every cell.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_details/lap_details_metric.hpp"
#include "kelvanor-desk/lap_details/lap_details_metric_samples.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/lap_details/sector_column_bests.hpp"
#include "kelvanor-desk/lap_table/sector_labels.hpp"
#include "telemetry-lib/aggregation/aggregate_samples.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

// The comparison is strict and false for anything not finite: 92.4 against an infinite best
// differs by infinity, and infinity minus infinity is NaN, so an empty column's best matches no
// cell. details_metric_tone uses it for metric values too, where the same tolerance applies in the
// metric's shown unit.
bool near(double a, double b) {
    return std::abs(a - b) < best_time_tolerance_seconds;
}

// Present values compare by the direction; a missing value is last either way.
std::weak_ordering compare_present(const std::optional<double>& a, const std::optional<double>& b,
                                   bool descending) {
    if (!a || !b)
        return !a && !b ? std::weak_ordering::equivalent
               : !a     ? std::weak_ordering::greater
                        : std::weak_ordering::less;
    // std::strong_order is a total order over doubles, NaN included, so the result can feed a sort
    // predicate without breaking its strict weak ordering. Plain <=> on doubles gives a partial
    // ordering, which does not convert to this return type.
    const std::weak_ordering order = std::strong_order(*a, *b);
    // 0 <=> order swaps less and greater and keeps equivalent. Missing values have returned above,
    // which is why reversing the direction does not bring them to the front.
    return descending ? 0 <=> order : order;
}

// An index past the end and an entry without a value look the same to the caller. Rows whose lap
// could not be resolved have an empty sector list, and this lets the comparisons and tones read
// them as missing.
std::optional<double> value_at(const std::vector<DetailValue>& values, std::uint64_t index) {
    return index < values.size() ? values[index].value : std::nullopt;
}

// The rank is the first key of the Lap sort, before the lap number. feed_metric_bests recognises
// regular laps by the literal rank 2, so a renumbering here has to be made there as well.
std::uint8_t order_rank_of(telemetry::LapKind kind) {
    switch (kind) {
        case telemetry::LapKind::InLap:
            return 0;
        case telemetry::LapKind::OutLap:
            return 1;
        case telemetry::LapKind::RegularLap:
            return 2;
        case telemetry::LapKind::CurrentLap:
            return 3;
        case telemetry::LapKind::DiscontinuousLap:
            return 4;
        case telemetry::LapKind::OptimalLap:
            return 5;
    }
    // Reached only by a value that is none of the enumerators; such a lap sorts with the
    // discontinuous ones.
    return 4;
}

// The number matters for regular laps alone. In- and out-laps get an en dash while discontinuous
// laps get a plain hyphen, so the two texts differ although they look alike.
std::string label_of(telemetry::LapKind kind, std::uint64_t number) {
    switch (kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
            return "\u2013";
        case telemetry::LapKind::RegularLap:
            return std::to_string(number);
        case telemetry::LapKind::CurrentLap:
            // The text stays empty because lap_label_cell draws the live dot from row.current and
            // does not use the label then.
            return "";
        case telemetry::LapKind::DiscontinuousLap:
            return "-";
        case telemetry::LapKind::OptimalLap:
            return "OPT";
    }
    return "-";
}

// Value and text are set together or not at all: a missing, infinite or NaN time gives a default
// DetailValue, so later code can take a present value as finite.
DetailValue time_value(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds))
        return {};
    return {.value = seconds, .text = telemetry::format_lap_time(*seconds)};
}

// Only a sector marked Complete has a duration. A sector the lap has begun but not finished would
// otherwise give a short time and could pass for the best of its column.
std::optional<double> sector_duration(const telemetry::LapView& lap, std::size_t index) {
    auto span = lap.sector(index);
    if (!span || span->status != telemetry::SectorStatus::Complete)
        return std::nullopt;
    return telemetry::sector_duration(*span);
}

// A built-in aggregation of the metric's channel over the whole lap, in the unit it is shown in;
// a library script's value comes from the values the table asked the script cache for. A value
// is written with the decimals its channel prescribes for it, as the lap table writes it.
DetailValue metric_value(const SavedLapDetailsMetric& metric, std::size_t index,
                         const LapTableEntry& entry, const telemetry::LapView& lap,
                         traces::UnitSet units, const ScriptMetricValues* script_values) {
    if (std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
            metric.aggregation.value)) {
        if (script_values == nullptr)
            return {};
        // The key pairs the metric's position in the preferences with the lap, so the map must
        // have been filled for the same metrics in the same order as the list being drawn. A
        // result that is not there yet leaves the cell empty.
        const auto found = script_values->find({index, entry.key()});
        return found == script_values->end() ? DetailValue{} : found->second;
    }
    const auto* kind = std::get_if<widgets::AggregationKind>(&metric.aggregation.value);
    // The kind current is turned away before any samples are read, as is an aggregation that holds
    // neither a script nor a built-in kind.
    if (!kind || *kind == widgets::AggregationKind::current)
        return {};
    const auto samples = lap_details_metric_samples(metric, lap, units);
    if (!samples)
        return {};
    // The cast goes by number, so both enumerations must give each operation the same value.
    // Adding or moving an entry in one of them alone would silently aggregate by the wrong
    // operation.
    const auto value =
        telemetry::aggregate_samples(*samples->samples, static_cast<telemetry::Aggregation>(*kind));
    if (!value || !std::isfinite(*value))
        return {};
    // Rounding touches the text alone: without a channel 12.346 is written as 12.35, while the
    // value kept for sorting and for the bests is still 12.346.
    const std::uint16_t decimals =
        metric.channel.channel ? traces::display_precision(*metric.channel.channel, *value) : 2;
    return {.value = value, .text = fmt::format("{:.{}f}", *value, decimals)};
}

traces::UnitSet unit_set(const kui::App& app) {
    const auto* global = app.try_global<AppSettingsEntity>();
    return global ? app.read(global->entity).unit_set : traces::UnitSet::Metric;
}

// What an aggregation's values are measured in, from the channel's unit: an integral adds
// seconds, a script says its own, every other built-in keeps the channel's.
std::string aggregated_unit_text(
    const application::records::script_settings::SavedAggregation& aggregation,
    std::string_view unit) {
    // For an integral a unit of km/h becomes "km/h s", and a channel without a unit becomes plain
    // "s". The other built-ins pass the unit through, empty or not.
    if (const auto* kind = std::get_if<widgets::AggregationKind>(&aggregation.value)) {
        if (*kind != widgets::AggregationKind::integral)
            return std::string(unit);
        return unit.empty() ? std::string("s") : fmt::format("{} s", unit);
    }
    if (const auto* script =
            std::get_if<telemetry::scripting::SharedScriptedAggregation>(&aggregation.value))
        return telemetry::scripting::result_unit_text((*script)->unit, unit);
    return std::string(unit);
}

}  // namespace

// A generated label joins the channel's label, the aggregation's name and the unit in brackets:
// Brake, Max and bar give "Brake Max (bar)". When the aggregated unit is empty the brackets are
// left out.
std::string metric_column_label(const SavedLapDetailsMetric& metric, std::string_view unit) {
    // all_of is true for an empty string, so an empty name and one of spaces alone both fall back
    // to the generated label. The unsigned char parameter is needed because std::isspace is
    // undefined for negative values, which the bytes of UTF-8 text can be.
    const auto blank = [](const std::string& text) {
        return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
    };
    // A name of its own is the whole label, shown as written: the user chose it to replace the
    // generated one, unit included.
    if (metric.name && !blank(*metric.name))
        return *metric.name;
    std::string label = metric.channel.channel ? metric.channel.channel->label() : "Channel";
    label += ' ';
    if (const auto* kind = std::get_if<widgets::AggregationKind>(&metric.aggregation.value))
        label += builtin_aggregation_name(static_cast<BuiltinAggregation>(*kind));
    else if (const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                 &metric.aggregation.value))
        label += *(*script)->name;
    const std::string result = aggregated_unit_text(metric.aggregation, unit);
    return result.empty() ? label : fmt::format("{} ({})", label, result);
}

std::string metric_unit_label(const kui::App& app, const FilesPanel& panel,
                              const SavedLapDetailsMetric& metric, traces::UnitSet units) {
    if (!metric.channel.channel)
        return {};
    // A script that declares a unit of its own is labelled by its text: no unit system knows it.
    if (const auto* math = metric.channel.channel->unsmoothed().math())
        if (const auto* script = math->scripted_channel();
            script && script->unit == telemetry::CanonicalUnit::Custom)
            return *script->unit_label;
    // The quantity is looked up in the loaded laps. While none of them can supply it the unit is
    // empty, and the column's label appears without one.
    const auto quantity = lap_details_channel_quantity(app, panel, *metric.channel.channel);
    if (!quantity)
        return {};
    return std::string(
        traces::resolve_display_unit(*quantity, metric.channel.display_unit_override, units)
            .symbol());
}

namespace {

// The sector columns of the current track, each with the best its rows hold (none yet).
std::vector<SectorColumn> sector_columns_of(const kui::App& app,
                                            std::span<const std::optional<double>> bests) {
    std::vector<SectorColumn> columns;
    const auto track = current_track_handle(app);
    if (!track)
        return columns;
    for (SectorLabel& label : sector_labels(track->sectors(), 0, bests))
        columns.push_back({.label = std::move(label.text), .best = label.value});
    return columns;
}

// A sector column's best is the least time any row of the table holds in it, in- and out-laps
// included; excluded rows (the optimal laps, made of those bests) never count. A column no row
// has a time in keeps positive infinity.
void set_sector_bests(LapDetailsModel& model, const kui::App& app) {
    // The groups are flattened into plain rows because a column's best spans all outings. The
    // excluded flag travels with each row, so an optimal lap made of a 30.9 sector does not count
    // as a second holder of 30.9.
    std::vector<SectorBestRow> rows;
    for (const LapDetailsGroup& group : model.groups)
        for (const LapDetailsRow& row : group.rows) {
            // The reference is valid only until the next emplace_back may move the rows, so it is
            // used within this pass of the loop and not kept.
            SectorBestRow& counted = rows.emplace_back(SectorBestRow{.excluded = row.excluded});
            for (const DetailValue& value : row.sector_values)
                counted.sector_values.push_back(value.value);
        }
    std::vector<std::optional<double>> bests;
    for (const double best : sector_column_bests(rows, model.sectors.size()))
        bests.emplace_back(best);
    // The columns are made a second time, now with their bests. This has to follow the loop above,
    // which takes the number of columns from the first set.
    model.sectors = sector_columns_of(app, bests);
}

std::optional<std::uint64_t> reference_key(const kui::App& app) {
    const auto* global = app.try_global<SelectedLapsEntity>();
    if (!global)
        return std::nullopt;
    const auto& reference = app.read(global->entity).reference;
    return reference ? std::optional(reference->id()) : std::nullopt;
}

// The low 32 bits are the index and the high 32 bits the generation: 0x0000000200000005 gives
// index 5 and generation 2. outing_entity_of joins them again, and the two must stay exact
// inverses, since groups are matched to outings through both.
OutingKey outing_key_of(std::uint64_t entity) {
    return {.index = static_cast<std::uint32_t>(entity),
            .generation = static_cast<std::uint32_t>(entity >> 32)};
}

// The bests must already hold one entry per metric, as they are indexed unchecked. With lower as
// better, 84 and 81 in one outing and 79 in another leave 79 overall, 81 for the first outing and
// 79 for the second. A metric without a direction keeps no bests.
void feed_metric_bests(const LapDetailsGroup& group,
                       const std::vector<SavedLapDetailsMetric>& metrics,
                       std::vector<MetricBest>& bests) {
    const std::uint64_t outing = outing_entity_of(group.outing);
    for (const LapDetailsRow& row : group.rows) {
        if (row.optimal || row.order_rank != 2)
            continue;  // regular laps only
        for (std::size_t m = 0; m < metrics.size(); ++m) {
            const auto value = value_at(row.metric_values, m);
            if (!metrics[m].better || !value || !std::isfinite(*value))
                continue;
            const bool lower = *metrics[m].better == widgets::PerformanceDirection::lower;
            auto keep = [lower](double current, double next) {
                return lower ? std::min(current, next) : std::max(current, next);
            };
            MetricBest& best = bests[m];
            best.overall = best.overall ? keep(*best.overall, *value) : *value;
            // Outing 0 marks the group that belongs to no outing; a value there may count overall
            // but gets no entry per outing.
            if (outing == 0)
                continue;
            // The first value of an outing is stored as it is. A later one finds that entry and is
            // merged into it by the same rule as the overall best.
            auto [it, inserted] = best.per_outing.try_emplace(outing, *value);
            if (!inserted)
                it->second = keep(it->second, *value);
        }
    }
}

}  // namespace

// ---- sort

SortColumn sort_column_of(const SavedDetailSort& sort) {
    // The variant's position doubles as the SortColumnKind, so both must list the columns in the
    // order make_detail_sort uses: colour, lap, reference, time, sector, metric. Positions 4 and 5
    // carry a column index, and reading them by position keeps sector 2 apart from metric 2.
    const auto& value = sort.column.value;
    const auto kind = static_cast<SortColumnKind>(value.index());
    if (value.index() == 4)
        return {.kind = kind, .index = std::get<4>(value)};
    if (value.index() == 5)
        return {.kind = kind, .index = std::get<5>(value)};
    return {.kind = kind};
}

SavedDetailSort make_detail_sort(SortColumn column, SavedSortDirection direction) {
    using Alternatives = widgets::DetailSortColumn::Alternatives;
    Alternatives value;
    switch (column.kind) {
        case SortColumnKind::color:
            value.emplace<0>();
            break;
        case SortColumnKind::lap:
            value.emplace<1>();
            break;
        case SortColumnKind::reference:
            value.emplace<2>();
            break;
        case SortColumnKind::time:
            value.emplace<3>();
            break;
        case SortColumnKind::sector:
            value.emplace<4>(column.index);
            break;
        case SortColumnKind::metric:
            value.emplace<5>(column.index);
            break;
    }
    return {.column = {std::move(value)}, .direction = direction};
}

// Repeated clicks on one column go from descending to ascending to no sort. A click on a different
// column, or on another sector or metric, starts again at descending, whatever direction was held.
std::optional<SavedDetailSort> toggle_sort(const std::optional<SavedDetailSort>& sort,
                                           SortColumn clicked) {
    if (!sort || sort_column_of(*sort) != clicked)
        return make_detail_sort(clicked, SavedSortDirection::descending);
    if (sort->direction == SavedSortDirection::descending)
        return make_detail_sort(clicked, SavedSortDirection::ascending);
    return std::nullopt;
}

// A saved sort can outlive its metric: metric index 3 is dropped once three metrics are left. A
// sector index is not checked, since beyond the track's sectors value_at finds nothing in either
// row and they compare as equivalent.
std::optional<SavedDetailSort> sanitize_sort(const std::optional<SavedDetailSort>& sort,
                                             std::size_t metric_count) {
    if (!sort)
        return std::nullopt;
    const SortColumn column = sort_column_of(*sort);
    if (column.kind == SortColumnKind::color ||
        (column.kind == SortColumnKind::metric && column.index >= metric_count))
        return std::nullopt;
    return sort;
}

// The result already includes the direction: less means that a is shown above b. Callers must not
// reverse it again, or the missing values would move to the top.
std::weak_ordering compare_lap_details_rows(const LapDetailsRow& a, const LapDetailsRow& b,
                                            const SavedDetailSort& sort,
                                            std::optional<std::uint64_t> reference) {
    const bool descending = sort.direction == SavedSortDirection::descending;
    const SortColumn column = sort_column_of(sort);
    switch (column.kind) {
        case SortColumnKind::color:
            return std::weak_ordering::equivalent;
        case SortColumnKind::lap: {
            if (!a.order_rank || !b.order_rank)
                return compare_present(a.order_rank ? std::optional(0.0) : std::nullopt,
                                       b.order_rank ? std::optional(0.0) : std::nullopt, false);
            // The lap number decides only within one rank, and it is 0 for laps that are not
            // regular. Ascending, an out-lap (1, 0) comes before lap 3 (2, 3) and lap 7 (2, 7);
            // descending reverses the whole pair.
            const auto order =
                std::tie(*a.order_rank, a.lap_number) <=> std::tie(*b.order_rank, b.lap_number);
            return descending ? 0 <=> order : std::weak_ordering(order);
        }
        case SortColumnKind::reference: {
            // False sorts before true, so a descending sort, the one a first click gives, brings
            // the reference lap to the top. Without a reference all rows tie.
            const bool ra = reference && a.key == *reference;
            const bool rb = reference && b.key == *reference;
            const auto order = ra <=> rb;
            return descending ? 0 <=> order : std::weak_ordering(order);
        }
        case SortColumnKind::time:
            return compare_present(a.time, b.time, descending);
        case SortColumnKind::sector:
            return compare_present(value_at(a.sector_values, column.index),
                                   value_at(b.sector_values, column.index), descending);
        case SortColumnKind::metric:
            return compare_present(value_at(a.metric_values, column.index),
                                   value_at(b.metric_values, column.index), descending);
    }
    return std::weak_ordering::equivalent;
}

// ---- rows and groups

std::uint64_t outing_entity_of(const OutingKey& key) {
    // The generation is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // The table treats a result of 0 as the group of no outing.
    return static_cast<std::uint64_t>(key.index) |
           (static_cast<std::uint64_t>(key.generation) << 32);
}

// A lap that no longer resolves still gives a row: its key is set, its rank, time and sectors stay
// missing, and it has one empty value per metric. The caller can therefore build rows without
// checking each lap first.
LapDetailsRow build_lap_details_row(const kui::App& app, const LapTableEntry& entry,
                                    std::size_t sector_count,
                                    const std::vector<SavedLapDetailsMetric>& metrics,
                                    const ScriptMetricValues* script_values) {
    const LapTableRow source = build_lap_table_row(app, entry, 0);
    LapDetailsRow row{.key = entry.key()};
    if (source.source && source.kind) {
        row.order_rank = order_rank_of(*source.kind);
        row.lap_number = *source.kind == telemetry::LapKind::RegularLap ? source.number : 0;
        row.label = label_of(*source.kind, source.number);
        row.optimal = *source.kind == telemetry::LapKind::OptimalLap;
        row.current = *source.kind == telemetry::LapKind::CurrentLap;
        row.in_or_out =
            *source.kind == telemetry::LapKind::InLap || *source.kind == telemetry::LapKind::OutLap;
        // In-, out-, current and discontinuous laps are not complete, so their time is muted and
        // cannot become the group's best lap, though their finished sectors still count.
        row.complete = row.optimal || *source.kind == telemetry::LapKind::RegularLap;
        const DetailValue time = time_value(source.time);
        row.time = time.value;
        row.time_text = time.text;
        for (std::size_t s = 0; s < sector_count; ++s)
            row.sector_values.push_back(time_value(sector_duration(*source.source, s)));
    }
    const traces::UnitSet units = unit_set(app);
    // One entry is pushed for each metric even when there is nothing to show, so position m in the
    // row stays the metric of header m.
    for (std::size_t m = 0; m < metrics.size(); ++m)
        row.metric_values.push_back(
            source.source ? metric_value(metrics[m], m, entry, *source.source, units, script_values)
                          : DetailValue{});
    // Here a missing time turns into 0.0, so code that must tell the two apart has to read
    // row.time instead.
    row.lap_time_s = row.time.value_or(0.0);
    row.excluded = row.optimal;
    return row;
}

// The limit check comes first and its error is passed on before anything is listed. On success
// there is one source per outing in the panel's order, with the global optimal lap last. The
// entries hold downgraded handles, so a list kept in the model does not own the laps.
std::expected<std::vector<LapDetailsSource>, application::ApplicationError> lap_details_sources(
    const kui::App& app, const FilesPanel& panel) {
    // The table lists disabled outings too, but only the laps the all-lap views draw count.
    if (auto bounded = all_lap_sources(panel, app); !bounded)
        return std::unexpected(std::move(bounded.error()));
    std::vector<LapDetailsSource> sources;
    for (const auto& outing : panel.outings) {
        const LoadedOuting& state = app.read(outing);
        LapDetailsSource source{.entry = {.label = kui::SharedString(state.name),
                                          .outing = outing_key_of(outing.id()),
                                          .rows = {}},
                                .laps = {}};
        for (const auto& lap : state.laps)
            source.laps.push_back({.lap = lap.downgrade(), .outing = outing.downgrade()});
        // An outing can hold an optimal entity whose lap has not been computed; it gets a row only
        // once the lap is there. The global optimal lap below follows the same rule.
        if (state.optimal && app.read(*state.optimal).lap)
            source.laps.push_back({.variant = LapTableEntry::Variant::Optimal,
                                   .optimal = state.optimal->downgrade(),
                                   .outing = outing.downgrade()});
        sources.push_back(std::move(source));
    }
    if (app.read(panel.global_optimal_lap).lap)
        sources.push_back(
            {.entry = {.label = kui::SharedString(global_optimal_title), .outing = {}, .rows = {}},
             .laps = {{.variant = LapTableEntry::Variant::Optimal,
                       .optimal = panel.global_optimal_lap.downgrade()}}});
    return sources;
}

std::string metric_label(const kui::App& app, const FilesPanel& panel,
                         const SavedLapDetailsMetric& metric) {
    return metric_column_label(metric, metric_unit_label(app, panel, metric, unit_set(app)));
}

LapDetailsModel build_lap_details_model(const kui::App& app, const FilesPanel& panel,
                                        const SavedLapDetailsPreferences& preferences,
                                        const ScriptMetricValues* script_values) {
    LapDetailsModel model;
    // The bests are not known before the rows exist, but building a row needs the number of
    // sectors. This first set supplies labels and count, and set_sector_bests replaces it at the
    // end.
    model.sectors = sector_columns_of(app, {});
    model.best_lap = panel.best_lap_time.value_or(no_best_time);
    for (const auto& metric : preferences.metrics) {
        model.metric_labels.push_back(metric_label(app, panel, metric));
        model.metric_has_better.push_back(metric.better.has_value());
    }
    const auto sort = sanitize_sort(preferences.sort, preferences.metrics.size());
    const auto reference = reference_key(app);
    // Without a valid sort the order stays an empty function, and it is handed to
    // build_lap_details_group like that.
    RowOrder order;
    if (sort)
        order = [&](const LapDetailsRow& a, const LapDetailsRow& b) {
            return compare_lap_details_rows(a, b, *sort, reference) < 0;
        };
    // A group is marked when its outing came from the cloud.
    const OutingFlagLookup cloud_mark = [&](OutingKey key) -> std::optional<std::uint8_t> {
        for (const auto& outing : panel.outings)
            if (outing_key_of(outing.id()) == key)
                return app.read(outing).cloud_outing ? 1 : 0;
        return std::nullopt;
    };
    auto sources = lap_details_sources(app, panel);
    if (!sources) {
        // Past the limit the model keeps its labels and columns, so the header can still be drawn,
        // but it has no groups and no metric bests. body shows the message instead and reads
        // neither.
        model.limit_message = sources.error().message;
        return model;
    }
    for (LapDetailsSource& source : *sources) {
        for (const auto& lap : source.laps) {
            source.entry.rows.push_back(build_lap_details_row(app, lap, model.sectors.size(),
                                                              preferences.metrics, script_values));
            // The view looks the entry up with at(), which throws for an unknown key, so each lap
            // that is given a row is entered here too.
            model.entries.emplace(lap.key(), lap);
        }
        if (auto group = build_lap_details_group(source.entry, order, cloud_mark))
            model.groups.push_back(std::move(*group));
    }
    set_sector_bests(model, app);
    // feed_metric_bests indexes this list by metric, so it gets its full size before the first
    // group is fed.
    model.metric_bests.resize(preferences.metrics.size());
    for (const auto& group : model.groups)
        feed_metric_bests(group, preferences.metrics, model.metric_bests);
    return model;
}

std::optional<telemetry::CanonicalUnit> lap_details_channel_quantity(
    const kui::App& app, const FilesPanel& panel, const telemetry::scripting::Channel& channel) {
    for (const auto& outing : panel.outings)
        for (const auto& lap : app.read(outing).laps) {
            const LapTableRow row =
                build_lap_table_row(app, {.lap = lap.downgrade(), .outing = outing.downgrade()}, 0);
            if (!row.source)
                continue;
            if (auto quantity = traces::channel_quantity(channel, *row.source))
                return quantity;
        }
    return std::nullopt;
}

double group_best_time(const LapDetailsGroup& group) {
    double best = no_best_time;
    for (const auto& row : group.rows)
        if (row.complete && !row.optimal && row.time && std::strong_order(*row.time, best) < 0)
            best = *row.time;
    return best;
}

// In contrast to group_best_time, laps that are not complete take part: an out-lap with a finished
// middle sector can hold that sector's best. The result has sector_count entries, those without a
// time staying at no_best_time, and the view indexes it unchecked.
std::vector<double> group_best_sectors(const LapDetailsGroup& group, std::size_t sector_count) {
    std::vector<double> best(sector_count, no_best_time);
    for (const auto& row : group.rows)
        for (std::size_t s = 0; s < sector_count && !row.optimal; ++s)
            if (auto value = value_at(row.sector_values, s);
                value && std::strong_order(*value, best[s]) < 0)
                best[s] = *value;
    return best;
}

// ---- tones

LapTimeTone details_time_tone(const LapDetailsRow& row, double loaded_best, double group_best) {
    if (row.optimal)
        return LapTimeTone::Optimal;
    if (!row.time || !std::isfinite(*row.time) || !row.complete)
        return LapTimeTone::Muted;
    // The loaded-wide best is tested first because it is its own group's best as well. With 91.204
    // loaded-wide and 91.870 in the group, a lap of 91.204 gets GlobalBest and one of 91.870
    // FileBest.
    if (near(*row.time, loaded_best))
        return LapTimeTone::GlobalBest;
    if (near(*row.time, group_best))
        return LapTimeTone::FileBest;
    return LapTimeTone::Normal;
}

LapTimeTone details_sector_tone(const LapDetailsRow& row, std::size_t sector, double column_best,
                                double group_best) {
    const auto value = value_at(row.sector_values, sector);
    if (row.optimal || !value || !std::isfinite(*value))
        return LapTimeTone::Muted;
    if (near(*value, column_best))
        return LapTimeTone::GlobalBest;
    if (near(*value, group_best))
        return LapTimeTone::FileBest;
    return LapTimeTone::Normal;
}

LapTimeTone details_metric_tone(const LapDetailsRow& row, std::size_t metric, bool has_better,
                                const MetricBest& best, std::uint64_t outing) {
    // A metric without a better direction has no bests to show, so all its cells are Normal, even
    // those without a value. This test must come before the missing-value test to keep them from
    // being muted.
    if (!has_better || row.optimal)
        return LapTimeTone::Normal;
    const auto value = value_at(row.metric_values, metric);
    if (!value || !std::isfinite(*value))
        return LapTimeTone::Muted;
    if (best.overall && near(*value, *best.overall))
        return LapTimeTone::GlobalBest;
    if (auto it = best.per_outing.find(outing);
        it != best.per_outing.end() && near(*value, it->second))
        return LapTimeTone::FileBest;
    return LapTimeTone::Normal;
}

// ---- view state

bool LapDetailsTable::group_expanded(std::uint64_t outing) const {
    // An outing that was not toggled has no entry and counts as expanded, so newly loaded outings
    // open unfolded.
    auto it = expanded_groups.find(outing);
    return it == expanded_groups.end() || it->second;
}

void LapDetailsTable::toggle_group(std::uint64_t outing) {
    // Since no entry means expanded, the first toggle has to store false. After that the stored
    // flag is flipped, giving folded, expanded, folded and so on.
    auto [it, inserted] = expanded_groups.try_emplace(outing, false);
    if (!inserted)
        it->second = !it->second;
}

SharedLapDetailsPreferences lap_details_preferences_of(const LapDetailsTable& table,
                                                       const kui::App& app) {
    return table.preferences ? table.preferences->read(app) : lap_details_preferences(app);
}

void toggle_lap_details_sort(kui::App& app, const kui::WeakEntity<LapDetailsTable>& table,
                             SortColumn column) {
    const auto held = table.upgrade();
    if (!held || !held->read(app).preferences)
        return;
    const LapDetailsPreferencesHandle entity = *held->read(app).preferences;
    SavedLapDetailsPreferences preferences = *entity.read(app);
    // Sanitizing first makes the click start from the sort the header shows. The edited copy then
    // replaces the shared preferences as a whole, so a reader still holding the earlier pointer
    // sees no change under it.
    preferences.sort =
        toggle_sort(sanitize_sort(preferences.sort, preferences.metrics.size()), column);
    replace_lap_details_preferences(
        app, entity, std::make_shared<const SavedLapDetailsPreferences>(std::move(preferences)));
}

}  // namespace kelvanor::desk
