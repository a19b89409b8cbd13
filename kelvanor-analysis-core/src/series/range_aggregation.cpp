/*
 * Summarises channels over a range of rows with built-in aggregations, scripts or both, and
 * returns the result as JSON. The two entry points, one for a held source and one for an already
 * decoded page, check and prepare the aggregations first, so that a bad request fails before a
 * window is built. Both then meet in aggregate_series_window, which turns each reported column
 * into a gap series and runs the prepared entries over it in order. Bindings and script inputs are
 * matched to the prepared entries by index, so these lists must keep the same length and order.
 * The deadline is checked between summaries, and passing it drops the whole result.
 */
#include "kelvanor-analysis-core/series/range_aggregation.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-analysis-core/series/channel_point_series.hpp"
#include "kelvanor-analysis-core/series/script_channel_binding.hpp"
#include "kelvanor-analysis-core/series/window_indices.hpp"
#include "series_messages.hpp"
#include "telemetry-lib/aggregation/aggregate_samples.hpp"
#include "telemetry-lib/scripting/calculus/calculus_unit.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/telemetry_files/channel_sampling.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::Json;
using application::Outcome;

// These texts travel with the result and describe what gap_series and the summaries do, so a
// change to the gap rule or to the weighting has to be reflected here.
Json aggregation_semantics() {
    Json semantics = Json::object();
    semantics["kernel"] = "native_aggregate_timed";
    semantics["mean"] = "time_weighted_piecewise_linear";
    semantics["integral"] = "trapezoid_seconds";
    semantics["scripts"] =
        "init, on_sample per valid sample and result over the same gap series in canonical "
        "units; on_gap separates segments and sample.dt never spans a gap";
    semantics["missing"] =
        "unsampled rows are skipped; consecutive samples farther apart than the channel's "
        "max_interpolation_gap_s (inferred from its own sample spacing; null means unlimited) "
        "or across a stream discontinuity are a gap without area or time, matching native "
        "value widgets";
    semantics["median"] = "valid_sample_median";
    return semantics;
}

// A column prepared for its summaries. valid_count covers the finite samples alone, so it can be
// lower than the number of entries with a value in gap_series; sampling holds the estimate that
// set the gap threshold.
struct ColumnSeries {
    std::vector<telemetry::TimedSample> gap_series;
    std::uint64_t valid_count = 0;
    telemetry::SamplingEstimate sampling;
};

// The column's present samples in order, with a gap entry (no value) before a
// sample that follows a discontinuity or too long a pause. A present value that
// is not finite stays in the series: the summaries skip it and no area spans
// it, and a script sees a gap there.
ColumnSeries gap_series(const SeriesWindow& window, const WindowColumn& column,
                        const std::vector<std::uint64_t>& breaks) {
    ColumnSeries series;
    const auto times = window.times();
    const telemetry::ChannelValues& values = column.values;
    const auto& present = values.present();
    // Presence is cut to the window so that its rows line up with the times and with the breaks,
    // which both count from the window's start.
    series.sampling = telemetry::estimate_channel_sampling(
        present.slice(window.offset, window.offset + window.rows), times, breaks);
    if (times.empty()) {
        return series;
    }
    // The offset is compared first, since values.size() - window.offset would wrap if the offset
    // were larger. The check matters because the loop below indexes the dense arrays directly.
    if (window.offset > values.size() || times.size() > values.size() - window.offset) {
        telemetry::fail_invariant("window samples read past their column");
    }
    // A sample, and a gap before it at a break: the series rarely grows past
    // this (a long pause adds a gap too). The entries are written in place.
    series.gap_series.resize(times.size() + breaks.size() + 1);
    telemetry::TimedSample* into = series.gap_series.data();
    telemetry::TimedSample* room_end = into + series.gap_series.size();
    const bool integers = values.is_int();
    // The last present row, not merely the row before: a pause is measured across the missing rows
    // between two samples.
    std::optional<std::uint64_t> previous;
    std::size_t next_break = 0;
    for (std::uint64_t row = 0; row < times.size(); ++row) {
        const std::uint64_t at = window.offset + row;
        if (!values.is_present(at)) {
            continue;
        }
        const double value =
            integers ? static_cast<double>(values.dense_ints()[at]) : values.dense_floats()[at];
        bool gap = false;
        // With rows 0, 1 and 4 present and breaks at 2 and 3, row 4 uses up both breaks but gets a
        // single gap entry. breaks must be ascending, because next_break never moves back.
        while (next_break < breaks.size() && breaks[next_break] <= row) {
            gap = gap || (previous && breaks[next_break] > *previous);
            ++next_break;
        }
        if (previous && series.sampling.gap_threshold &&
            times[row] - times[*previous] > *series.sampling.gap_threshold) {
            gap = true;
        }
        // A row writes at most two entries, a gap and a sample, so two free places are enough.
        // Resizing may move the storage, which is why both pointers are worked out again from the
        // number of entries filled.
        if (room_end - into < 2) {
            const auto filled = into - series.gap_series.data();
            series.gap_series.resize(series.gap_series.size() * 2);
            into = series.gap_series.data() + filled;
            room_end = series.gap_series.data() + series.gap_series.size();
        }
        if (gap) {
            *into++ = {.time = times[row], .value = std::nullopt};
        }
        *into++ = {.time = times[row], .value = value};
        previous = row;
        // A value that is not finite still becomes the previous sample, so the next pause is
        // measured from it although it does not count as valid.
        series.valid_count += std::isfinite(value) ? 1 : 0;
    }
    // Cuts off the unused tail; left in place, its default entries would be read as part of the
    // series.
    series.gap_series.resize(static_cast<std::size_t>(into - series.gap_series.data()));
    return series;
}

namespace ts = telemetry::scripting;

// A built-in kind, or a started script that serves every column in turn.
using PreparedAggregation =
    std::variant<telemetry::Aggregation, std::unique_ptr<PreparedAggregationScript>>;

// Runs a built-in kind over the gap series. The status tells apart the two reasons for a null
// value: non_finite when the kernel returned infinity or NaN, unavailable when it returned
// nothing.
Json native_summary(const ColumnSeries& series, telemetry::Aggregation kind,
                    const std::string& unit) {
    const auto value = telemetry::aggregate_samples(series.gap_series, kind);
    const bool finite = value && std::isfinite(*value);
    Json object = Json::object();
    // The enum's number serves as the index into the names, so the two must be kept in the same
    // order.
    object["aggregation"] =
        std::string(telemetry::aggregation_names[static_cast<std::size_t>(kind)]);
    object["value"] = finite ? Json(*value) : Json(nullptr);
    // An integral runs over seconds, so its unit is derived from the channel's unit; the other
    // kinds keep that unit as it is.
    object["unit"] = kind == telemetry::Aggregation::Integral
                         ? telemetry::scripting::calculus::calculus_unit(unit, false, true)
                         : unit;
    object["status"] = finite ? "complete" : value ? "non_finite" : "unavailable";
    return object;
}

// Scripts may also declare inputs that are not channels; those alone call for no binding to a
// source.
bool reads_channels(const ts::ScriptMeta& declaration) {
    return std::any_of(declaration.inputs.begin(), declaration.inputs.end(),
                       [](const ts::ScriptInputDecl& input) { return input.is_channel(); });
}

// The unit a script's result is in, from the result unit it declares.
std::string script_result_unit(const ts::ScriptMeta& declaration, const std::string& unit) {
    // A declared unit that does not parse is treated as Value, so the result is then given in the
    // channel's own unit.
    switch (ts::parse_aggregation_result_unit(declaration.unit)
                .value_or(ts::AggregationResultUnit::Value)) {
        case ts::AggregationResultUnit::ValueTimesSeconds:
            return ts::calculus::calculus_unit(unit, false, true);
        case ts::AggregationResultUnit::Seconds:
            return "s";
        case ts::AggregationResultUnit::None:
            return "";
        case ts::AggregationResultUnit::Value:
            break;
    }
    return unit;
}

// A script's channel inputs as its run reads them: the echo written into its
// summaries and each bound input's series.
struct ScriptInputs {
    // One of these exists for each prepared entry, and it stays empty for built-in kinds and for
    // scripts without channel inputs. The series are keyed by the input's name in the script, not
    // by the channel's name.
    Json echo = Json::object();
    ts::ChannelSamples series{};
};

// Runs a script over one column. A script that fails does not fail the request: its summary
// carries the status error, the message and, where known, the line, while the other summaries go
// on.
Json script_summary(const ColumnSeries& series, PreparedAggregationScript& prepared,
                    const ScriptInputs& inputs, const std::string& unit) {
    Json object = Json::object();
    object["aggregation"] = aggregation_script_provenance(prepared);
    object["unit"] = script_result_unit(*prepared.declaration, unit);
    if (reads_channels(*prepared.declaration)) {
        object["channel_inputs"] = inputs.echo;
    }
    // The same script object is run for one column after another, whereas inputs.series holds the
    // bound channels and is the same for all columns.
    auto result = prepared.script.evaluate_range(series.gap_series, inputs.series);
    if (!result) {
        object["value"] = nullptr;
        object["status"] = "error";
        object["error"] = result.error().fmt();
        if (const auto line = script_error_line(result.error())) {
            object["line"] = *line;
        }
        return object;
    }
    const bool finite = result->value && std::isfinite(*result->value);
    object["value"] = finite ? Json(*result->value) : Json(nullptr);
    object["status"] = result->value ? "complete" : "unavailable";
    return object;
}

Json summary(const ColumnSeries& series, PreparedAggregation& prepared, const ScriptInputs& inputs,
             const std::string& unit) {
    if (const auto* kind = std::get_if<telemetry::Aggregation>(&prepared)) {
        return native_summary(series, *kind, unit);
    }
    return script_summary(series, *std::get<std::unique_ptr<PreparedAggregationScript>>(prepared),
                          inputs, unit);
}

// Refuses an empty list, one above the limit and any list with Current, which needs a cursor that
// a range does not have. It runs before scripts are prepared, so a refused list costs no script
// start.
std::expected<void, ApplicationError> check_aggregation_list(
    const std::vector<RequestedAggregation>& aggregations, const AnalysisLimits& limits) {
    bool has_current = false;
    for (const auto& entry : aggregations) {
        const auto* kind = std::get_if<telemetry::Aggregation>(&entry);
        has_current = has_current || (kind != nullptr && *kind == telemetry::Aggregation::Current);
    }
    if (aggregations.empty() || aggregations.size() > limits.max_range_aggregations ||
        has_current) {
        return std::unexpected(invalid_series("Use an offset inside the snapshot and 1–" +
                                              std::to_string(limits.max_range_aggregations) +
                                              " range aggregations; current requires a cursor."));
    }
    return {};
}

// Each entry ready to run, in order; the first failure drops the rest.
std::expected<std::vector<PreparedAggregation>, ApplicationError> prepare_aggregations(
    const std::vector<RequestedAggregation>& aggregations, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline) {
    std::vector<PreparedAggregation> prepared;
    prepared.reserve(aggregations.size());
    for (const auto& entry : aggregations) {
        if (const auto* kind = std::get_if<telemetry::Aggregation>(&entry)) {
            prepared.emplace_back(*kind);
            continue;
        }
        // Preparing and running share one deadline: it is passed to the preparation and then set
        // on the script, so that time spent on starting scripts is taken from the time left for
        // the columns.
        auto script =
            prepare_aggregation_script(std::get<ScriptAggregationSpec>(entry), limits, deadline);
        if (!script) {
            return std::unexpected(std::move(script.error()));
        }
        script->script.set_overall_deadline(deadline);
        // Held by pointer, so the prepared script stays at one address while the vector of
        // variants is built and handed back.
        prepared.emplace_back(std::make_unique<PreparedAggregationScript>(std::move(*script)));
    }
    return prepared;
}

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Each prepared entry's channel inputs bound to the source; none for the
// built-in kinds and for scripts without channel inputs.
std::expected<std::vector<std::vector<BoundChannelInput>>, ApplicationError> bind_channel_inputs(
    const std::vector<PreparedAggregation>& prepared, const telemetry::TelemetryFile& source) {
    std::vector<std::vector<BoundChannelInput>> bindings;
    bindings.reserve(prepared.size());
    for (const auto& entry : prepared) {
        const auto* script = std::get_if<std::unique_ptr<PreparedAggregationScript>>(&entry);
        // The empty list keeps the bindings in step with the prepared entries. If only scripts
        // were added, the binding of the second entry could end up at index 0.
        if (script == nullptr || !reads_channels(*(*script)->declaration)) {
            bindings.emplace_back();
            continue;
        }
        auto bound = bind_script_channel_inputs(**script, source);
        if (!bound) {
            return std::unexpected(std::move(bound.error()));
        }
        bindings.push_back(std::move(*bound));
    }
    return bindings;
}

// Orders by system first and then by name, which puts equal names next to each other as
// std::unique needs.
bool channel_less(const telemetry::ChannelName& a, const telemetry::ChannelName& b) {
    return std::tie(a.system, a.name) < std::tie(b.system, b.name);
}

// The requested channels in their order, then the bound channels not among
// them, sorted and once each.
std::vector<telemetry::ChannelName> window_channels(
    const std::vector<telemetry::ChannelName>& requested,
    const std::vector<std::vector<BoundChannelInput>>& bindings) {
    std::vector<telemetry::ChannelName> extra = unlisted_channel_names(bindings, requested);
    std::sort(extra.begin(), extra.end(), channel_less);
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    // The requested channels must come first: later steps tell reported columns from script-only
    // ones by position alone. Requested a and b with scripts reading b, d and c give the columns
    // a, b, c, d.
    std::vector<telemetry::ChannelName> columns = requested;
    columns.insert(columns.end(), extra.begin(), extra.end());
    return columns;
}

// A point series as a script reads it: each value point a sample, each break point a gap.
std::vector<telemetry::TimedSample> timed_samples(const std::vector<SeriesPoint>& points) {
    // The result has as many entries as there are points; the 0.0 of a break point is dropped in
    // favour of no value, or the script would take it for a sample.
    std::vector<telemetry::TimedSample> samples(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SeriesPoint& point = points[i];
        samples[i] = {
            .time = point.x,
            .value = point.kind == PointKind::value ? std::optional(point.value) : std::nullopt};
    }
    return samples;
}

// The series of every window column: the reported ones (before `reported_columns`) as their
// summaries read them, the channels only scripts read as point series of their own.
std::vector<std::optional<std::vector<telemetry::TimedSample>>> bound_column_series(
    const SeriesWindow& window, std::size_t reported_columns,
    const std::vector<std::uint64_t>& breaks,
    const std::vector<std::vector<BoundChannelInput>>& bindings) {
    // Matches the window's columns by index. A reported column that no script reads stays unset,
    // which saves building a series that nobody would use.
    std::vector<std::optional<std::vector<telemetry::TimedSample>>> series(window.columns.size());
    // The minimum keeps subspan within bounds if the window has fewer columns than were reported.
    const std::size_t reported = std::min(reported_columns, window.columns.size());
    const std::vector<ChannelPointSeries> extra =
        channel_point_series(std::span<const WindowColumn>(window.columns).subspan(reported),
                             window.offset, window.times(), breaks);
    for (std::size_t c = reported; c < window.columns.size(); ++c) {
        // extra begins at the first script-only column, hence the shift: with 2 reported columns,
        // window column 3 is extra[1].
        series[c] = timed_samples(*extra[c - reported].points);
    }
    for (const auto& bound : bindings) {
        for (const auto& input : bound) {
            for (std::size_t c = 0; c < reported; ++c) {
                if (window.columns[c].channel != input.channel) {
                    continue;
                }
                // Several inputs may be bound to the same channel; its series is built for the
                // first of them and reused for the others.
                if (!series[c]) {
                    series[c] = gap_series(window, window.columns[c], breaks).gap_series;
                }
                break;
            }
        }
    }
    return series;
}

// Each entry's bound inputs read from the window: the echo {input: {system,
// name}} and each input's gap series, the series of a column read once.
std::vector<ScriptInputs> collect_script_bindings(
    const SeriesWindow& window, std::size_t reported_columns,
    const std::vector<std::uint64_t>& breaks,
    const std::vector<std::vector<BoundChannelInput>>& bindings) {
    // Built once for all entries, so two scripts that read the same channel do not scan its column
    // twice.
    const auto column_series = bound_column_series(window, reported_columns, breaks, bindings);
    std::vector<ScriptInputs> inputs(bindings.size());
    for (std::size_t entry = 0; entry < bindings.size(); ++entry) {
        for (const auto& bound : bindings[entry]) {
            inputs[entry].echo[bound.input] = telemetry::channel_name_to_json(bound.channel);
            // Stops at the first column of that name. Requested columns come before script-only
            // ones, so a channel that is both reported and bound is found among the reported.
            for (std::size_t c = 0; c < window.columns.size(); ++c) {
                if (window.columns[c].channel != bound.channel) {
                    continue;
                }
                if (column_series[c]) {
                    inputs[entry].series.insert_or_assign(bound.input, *column_series[c]);
                }
                break;
            }
        }
    }
    return inputs;
}

// The summaries of the window's first `reported` columns; the columns after
// them are only read by the scripts bound to them.
application::Outcome aggregate_series_window(
    SeriesWindow window, std::size_t reported_columns, std::vector<PreparedAggregation>& prepared,
    const std::vector<std::vector<BoundChannelInput>>& bindings,
    telemetry::ExecutionInstant deadline) {
    // The discontinuities are made relative to the window because gap_series compares them with
    // row numbers that start at 0 for the window's first row.
    const std::vector<std::uint64_t> breaks =
        window_relative_indices(window.discontinuities, window.offset);
    // Must come before the columns are cut to the reported ones, since the script-only columns are
    // gone after that.
    const std::vector<ScriptInputs> inputs =
        collect_script_bindings(window, reported_columns, breaks, bindings);
    // Only the requested channels are reported.
    window.columns.resize(reported_columns);
    Json reported = Json::array();
    for (const auto& column : window.columns) {
        if (past(deadline)) {
            return std::unexpected(series_slice_exceeded());
        }
        // One gap series serves all summaries of the column, so they share the same samples and
        // gaps.
        const ColumnSeries series = gap_series(window, column, breaks);
        const telemetry::ConcreteUnit unit = telemetry::ConcreteUnit::canonical_of(column.unit);
        const std::string text_unit(unit.symbol());
        Json summaries = Json::array();
        for (std::size_t entry = 0; entry < prepared.size(); ++entry) {
            // Checked again before each summary, because one column may run several scripts. The
            // summaries finished so far are discarded with the error.
            if (past(deadline)) {
                return std::unexpected(series_slice_exceeded());
            }
            summaries.push_back(summary(series, prepared[entry], inputs[entry], text_unit));
        }
        Json object = Json::object();
        object["name"] = telemetry::channel_name_to_json(column.channel);
        object["input_unit"] = telemetry::unit_to_json(unit);
        object["valid_count"] = series.valid_count;
        // Counts the rows without a finite value: of 100 rows with 90 present and 2 of those
        // infinite, 88 are valid and 12 missing.
        object["missing_count"] = window.rows - series.valid_count;
        object["nominal_interval_s"] = optional_json(series.sampling.interval);
        object["max_interpolation_gap_s"] = optional_json(series.sampling.gap_threshold);
        object["summaries"] = std::move(summaries);
        reported.push_back(std::move(object));
    }
    const auto times = window.times();
    Json result = Json::object();
    result["mode"] = "aggregate";
    result["offset"] = window.offset;
    result["original_count"] = window.rows;
    result["sparsified"] = false;
    // front() and back() need at least one row, so an empty window reports two nulls.
    result["time_range"] = times.empty() ? Json::array({nullptr, nullptr})
                                         : Json::array({times.front(), times.back()});
    result["semantics"] = aggregation_semantics();
    result["columns"] = std::move(reported);
    return result;
}

}  // namespace

// Aggregates a range of a source that is held in memory. The limits are checked against the
// requested and the script-bound channels together, before the window is extracted, so an
// oversized range is refused without reading its rows.
application::Outcome aggregate_held_source(const telemetry::StorageHandle& source,
                                           std::uint64_t offset, std::uint64_t count,
                                           const std::vector<telemetry::ChannelName>& channels,
                                           const std::vector<RequestedAggregation>& aggregations,
                                           const AnalysisLimits& limits,
                                           telemetry::ExecutionInstant deadline) {
    if (auto listed = check_aggregation_list(aggregations, limits); !listed) {
        return std::unexpected(std::move(listed.error()));
    }
    auto prepared = prepare_aggregations(aggregations, limits, deadline);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    // Bound before the limits are checked: the channels the scripts read count.
    auto bindings = bind_channel_inputs(*prepared, telemetry::TelemetryFile::from_storage(source));
    if (!bindings) {
        return std::unexpected(std::move(bindings.error()));
    }
    const std::vector<telemetry::ChannelName> columns = window_channels(channels, *bindings);
    // checked_product gives no value when the product overflows, which counts as too many values;
    // a plain multiplication could wrap to a small number and pass the limit.
    const auto values = checked_product(count, columns.size());
    if (columns.empty() || columns.size() > limits.max_channels || count < 1 ||
        count > limits.max_window_rows || !values || *values > limits.max_window_values) {
        return std::unexpected(
            invalid_series("Use 1–" + std::to_string(limits.max_channels) + " channels, 1–" +
                           std::to_string(limits.max_window_rows) + " rows and at most " +
                           std::to_string(limits.max_window_values) +
                           " values. Narrow the range for a larger source."));
    }
    auto window = extract_series_window(source, offset, count, columns);
    if (!window) {
        return std::unexpected(std::move(window.error()));
    }
    // Passes the number of requested channels, not of columns: 2 requested and 3 script-bound
    // channels make a window of 5 columns, of which the first 2 are reported.
    return aggregate_series_window(std::move(*window), channels.size(), *prepared, *bindings,
                                   deadline);
}

// Aggregates a page that has already been decoded. There is no source here to bind script inputs
// to, so a script that declares channel inputs is refused as unavailable; built-in kinds and other
// scripts run as they do for a held source.
application::Outcome aggregate_decoded_range(telemetry::RawPage page,
                                             const std::vector<RequestedAggregation>& aggregations,
                                             const AnalysisLimits& limits,
                                             telemetry::ExecutionInstant deadline) {
    if (auto listed = check_aggregation_list(aggregations, limits); !listed) {
        return std::unexpected(std::move(listed.error()));
    }
    auto prepared = prepare_aggregations(aggregations, limits, deadline);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    for (const auto& entry : *prepared) {
        const auto* script = std::get_if<std::unique_ptr<PreparedAggregationScript>>(&entry);
        if (script != nullptr && reads_channels(*(*script)->declaration)) {
            return std::unexpected(ApplicationError::make(
                application::ErrorCode::unavailable,
                "Aggregation scripts with channel inputs read the source file; this range was "
                "decoded without it."));
        }
    }
    // Read before the page is moved into the window, and written over the result's own offset at
    // the end, so that callers see the page's offset.
    const std::uint64_t offset = page.offset;
    SeriesWindow window = decoded_series_window(std::move(page));
    // Nothing is read for scripts alone here, so all columns of the window are reported.
    const std::size_t channels = window.columns.size();
    // One empty binding for each prepared entry, because the summaries look up the script inputs
    // by the entry's index.
    Outcome result = aggregate_series_window(
        std::move(window), channels, *prepared,
        std::vector<std::vector<BoundChannelInput>>(prepared->size()), deadline);
    if (result) {
        (*result)["offset"] = offset;
    }
    return result;
}

}  // namespace kelvanor::analysis
