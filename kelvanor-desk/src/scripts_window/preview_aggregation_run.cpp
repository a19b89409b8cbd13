/*
 * Runs an aggregation script on the laps of an outing and turns the answers into rows for the
 * preview. prepare_aggregation_run parses the script's declarations and builds the JSON object to
 * send together with the input controls for the form. run_preview_aggregation waits for a
 * snapshot, sends the laps in batches and files each answer under its lap's index.
 * aggregation_result then makes one row per lap from the two parallel lists. A lap without an
 * answer stays nullopt throughout, which keeps it apart from a lap whose script failed or gave no
 * value.
 */
#include "kelvanor-desk/scripts_window/preview_aggregation_run.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"
#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace ts = telemetry::scripting;
namespace script_records = application::records::script_library;

// The accessors below return references, so the null they give for something absent has to be an
// object that outlives the call.
const Json null_json = nullptr;

// Anything but an object, or a missing key, gives null, so lookups can be chained without checks
// between them. The reference points into value, which must outlive it.
const Json& member(const Json& value, std::string_view key) {
    if (!value.is_object())
        return null_json;
    const auto found = value.find(key);
    return found == value.end() ? null_json : *found;
}

const Json& first_of(const Json& value) {
    return value.is_array() && !value.empty() ? value.front() : null_json;
}

// "result"."columns"[0]."summaries"[0]: one column for the channel, one summary for the script.
const Json& lap_summary(const Json& answer) {
    // A missing level makes the whole chain null: for {"result": {}} "columns" is null, its first
    // element is null, and so is the summary. Such a lap is shown as having no value.
    return first_of(member(first_of(member(member(answer, "result"), "columns")), "summaries"));
}

// Gives the first whole row at or after a fractional position: 12.3 becomes 13 and 12.0 stays 12.
// NaN, zero and negative positions become row 0.
std::uint64_t row_index(double position) {
    if (std::isnan(position) || position <= 0)
        return 0;
    const double up = std::ceil(position);
    // The bound is 2^64, which a double holds exactly. Converting a double of that size or more to
    // a 64-bit integer is undefined, so it is capped before the cast.
    if (up >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(up);
}

// The rows of one lap, with the lap's index in the run's list. The index has to be carried along
// because skipped laps make positions in the query list differ from positions in the lap list.
struct LapQuery {
    std::size_t lap = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// The end row is exclusive: a lap from 12.3 to 20.0 gets first 13 and count 7, rows 13 to 19. Both
// ends round the same way, so a row on a boundary shared by two laps falls into the later one
// alone.
std::vector<LapQuery> lap_queries(const std::vector<LapRange>& laps) {
    std::vector<LapQuery> out;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const std::uint64_t first = row_index(laps[i].start_file_index);
        const std::uint64_t end = row_index(laps[i].end_file_index);
        // The order of the tests matters: the numbers are unsigned, so end - first would wrap for
        // a reversed range. Empty laps and laps over the row limit get no query.
        if (first < end && end - first <= aggregation_lap_row_limit)
            out.push_back({i, first, end - first});
    }
    return out;
}

// JSON has no NaN or infinity, so those become null just like an absent number.
Json optional_number(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// The unit kind of the aggregated channel as the outing's catalog lists it; none when the
// catalog does not list it or its unit has no kind.
std::optional<telemetry::CanonicalUnit> aggregated_unit_kind(const AggregationRunRequest& request) {
    // The first entry for the channel decides; if it has no unit kind the search ends with none
    // and later entries are not tried.
    for (const RecordedChannel& entry : *request.recorded_channels)
        if (entry.channel == request.channel)
            return entry.unit_kind < no_unit_kind
                       ? std::optional(static_cast<telemetry::CanonicalUnit>(entry.unit_kind))
                       : std::nullopt;
    return std::nullopt;
}

// A number whose unit is "channel" is in the aggregated channel's unit; any other in its own.
// None and Custom are no kind: such a number is entered as it is.
Json canonical_unit_of(const ts::NumberInputDecl& number,
                       std::optional<telemetry::CanonicalUnit> aggregated) {
    std::optional<telemetry::CanonicalUnit> kind;
    if (number.unit == "channel")
        kind = aggregated;
    else if (number.concrete_unit)
        kind = number.concrete_unit->kind();
    if (!kind || *kind == telemetry::CanonicalUnit::None ||
        *kind == telemetry::CanonicalUnit::Custom)
        return nullptr;
    return std::string(telemetry::canonical_unit_name(*kind));
}

InputControl number_input_control(const ts::ScriptInputDecl& input,
                                  const ts::NumberInputDecl& number,
                                  std::optional<telemetry::CanonicalUnit> aggregated) {
    Json control = Json::object();
    control["name"] = input.name;
    control["kind"] = "number";
    control["description"] = input.description ? Json(*input.description) : Json(nullptr);
    // A required number gets a null default even if its declaration carries a value. The control
    // is put together as plain JSON because it may then be one that the record cannot read, which
    // add_readable_control sorts out.
    control["default"] = number.required ? Json(nullptr) : optional_number(number.default_value);
    control["min"] = optional_number(number.min);
    control["max"] = optional_number(number.max);
    control["unit"] = number.unit ? Json(*number.unit) : Json(nullptr);
    control["canonical_unit"] = canonical_unit_of(number, aggregated);
    return control;
}

// "automatic": the declared default as text, a recorded one as "system / name" (the name alone
// without a system).
std::optional<std::string> automatic_of(const ts::ChannelInputDecl& channel) {
    if (!channel.default_channel)
        return std::nullopt;
    return ts::channel_default_text(*channel.default_channel);
}

// The control takes the run's one list of choices; writing it is the only copy.
InputControl channel_input_control(const ts::ScriptInputDecl& input,
                                   const ts::ChannelInputDecl& channel,
                                   const PreviewChannelChoices& choices) {
    script_records::ChannelControl control{
        .unit = channel.unit,
        .optional = channel.optional,
        .automatic = automatic_of(channel),
        .choices = choices.choices,
        .choices_truncated = choices.total > aggregation_choice_limit};
    return script_records::InputControlKind::write(
        {.name = input.name, .description = input.description, .kind = {std::move(control)}});
}

// The form meets only controls its record reads, such as a number with a default; an input whose
// control does not read (a required number has no default) gets no field.
void add_readable_control(std::vector<InputControl>& controls, InputControl control) {
    using script_records::InputControlKind;
    // Reading the control and writing it back gives the form the record's own shape. A control
    // that fails to read is left out without failing the run.
    if (auto read = application::read_value<InputControlKind>(std::move(control)))
        controls.push_back(InputControlKind::write(*read));
}

std::expected<AggregationScript, ApplicationError> script_object(
    const AggregationRunRequest& request, const std::string& source) {
    // The same resolved modules serve the parse here and go into the object below, so the run uses
    // the module sources that the declarations were checked against.
    const script_modules::ScriptModules modules = resolve_script_modules(
        request.script_path, source, library_module_sources(request.library));
    auto meta = ts::parse_script_meta_cached(source, modules);
    if (!meta) {
        const ts::ScriptError& error = meta.error();
        const std::string text =
            error.line ? fmt::format("Line {}: {}", *error.line, error.fmt()) : error.fmt();
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, text));
    }
    const auto aggregated = aggregated_unit_kind(request);
    bool channel_inputs = false;
    std::vector<InputControl> input_controls;
    std::optional<PreviewChannelChoices> choices;
    for (const auto& input : (*meta)->inputs) {
        if (const auto* number = std::get_if<ts::NumberInputDecl>(&input.kind)) {
            add_readable_control(input_controls, number_input_control(input, *number, aggregated));
        } else if (const auto* channel = std::get_if<ts::ChannelInputDecl>(&input.kind)) {
            channel_inputs = true;
            // The list of choices is built at the first channel input and reused for the later
            // ones; a script with number inputs alone never builds it.
            if (!choices)
                choices = aggregation_channel_choices(*request.predefined_channels,
                                                      *request.recorded_channels);
            // This control was written by the record's own writer, so it skips the readability
            // check that number controls go through.
            input_controls.push_back(channel_input_control(input, *channel, *choices));
        }
    }
    Json out = Json::object();
    out["path"] = request.script_path;
    out["source"] = source;
    out["modules"] =
        application::write_value<application::records::scripting::ScriptModules>(modules);
    out["arguments"] = request.arguments;
    out["inputs"] = request.inputs;
    out["channel_inputs"] = channel_inputs;
    out["settings"] = request.settings;
    return AggregationScript{.object = std::move(out), .input_controls = std::move(input_controls)};
}

// Picks one number of decimals for all laps from the largest magnitude, so the values can be
// compared down the column. 1234 gives 0, 250 gives 1, 3.5 gives 2 and 0.42 gives 3; with 0.5 and
// 250 together both get 1. Without any number the largest stays 0, which gives 3.
int precision_of(const std::vector<Json>& summaries) {
    double largest = 0;
    for (const Json& summary : summaries)
        if (const Json& value = member(summary, "value"); value.is_number())
            if (const double v = value.get<double>(); !std::isnan(v))
                largest = std::max(largest, std::abs(v));
    return largest >= 1000 ? 0 : largest >= 100 ? 1 : largest >= 1 ? 2 : 3;
}

std::string failure_message(const Json& summary) {
    const Json& line = member(summary, "line");
    const bool numbered =
        line.is_number_unsigned() || (line.is_number_integer() && line.get<std::int64_t>() >= 0);
    const Json& error = member(summary, "error");
    const std::string text = error.is_string() ? error.get<std::string>() : "The script failed.";
    return cut_preview_text(numbered ? fmt::format("Line {}: {}", line.dump(), text) : text);
}

}  // namespace

// Expects answers to hold an entry for every lap, in the same order, because both lists are read
// with one index. It sends nothing itself and works only from its arguments.
PreviewResult aggregation_result(const std::vector<LapRange>& laps,
                                 const std::vector<std::optional<Json>>& answers,
                                 const telemetry::ChannelName& channel,
                                 std::uint64_t execution_ms) {
    PreviewResult out;
    out.kind = PreviewResultKind::aggregation;
    out.execution_ms = execution_ms;
    std::vector<Json> summaries;
    for (const auto& answer : answers)
        summaries.push_back(answer ? lap_summary(*answer) : Json(nullptr));
    const int p = precision_of(summaries);
    // The first summary with a unit sets the unit for the whole result; the units of later laps
    // are not compared with it.
    for (const Json& summary : summaries)
        if (const Json& unit = member(summary, "unit"); unit.is_string()) {
            out.unit = cut_preview_text(unit.get<std::string>());
            break;
        }
    std::size_t failed = 0, valued = 0, skipped = 0;
    std::string first_failure;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        PreviewLapRow row;
        row.label = laps[i].label;
        row.lap_time = telemetry::format_lap_time(laps[i].laptime);
        const Json& summary = summaries[i];
        // This has to be tested first: an unanswered lap has a null summary and would otherwise
        // fall through to "No value".
        if (!answers[i]) {
            row.value_text = "Not evaluated";
            ++skipped;
        } else if (member(summary, "status") == "error") {
            row.value_text = "Error";
            row.failed = true;
            // The count is compared before it is raised, so only the first failing lap supplies
            // the message.
            if (failed++ == 0)
                first_failure = failure_message(summary);
        } else if (const Json& value = member(summary, "value"); value.is_number()) {
            row.value = value.get<double>();
            row.value_text = fmt::format("{:.{}f}", *row.value, p);
            ++valued;
        } else {
            row.value_text = "No value";
        }
        out.lap_rows.push_back(std::move(row));
    }
    // Failures are measured against all laps, skipped ones included: two failed and one skipped
    // out of three is "partial". With no laps at all, failed is 0 and the status is "complete".
    out.status = failed == 0 ? "complete" : failed == laps.size() ? "failed" : "partial";
    out.summary.push_back(
        {"Channel", cut_preview_text(fmt::format("{} / {}", channel.system, channel.name))});
    out.summary.push_back({"Laps", fmt::format("{} of {} with a value", valued, laps.size())});
    if (failed == 1)
        out.messages.push_back({first_failure, PreviewNoticeKind::danger});
    else if (failed > 1)
        out.messages.push_back(
            {fmt::format("{} ({} laps)", first_failure, failed), PreviewNoticeKind::danger});
    if (skipped > 0)
        out.messages.push_back(
            {fmt::format("{} laps have no rows or more than {} and were not evaluated.", skipped,
                         aggregation_lap_row_limit),
             PreviewNoticeKind::information});
    return out;
}

std::expected<PreparedAggregationRun, ApplicationError> prepare_aggregation_run(
    AggregationRunRequest request) {
    const std::string source = request.editor_text->to_string();
    // The script object is built while the request is still whole; the request is moved into the
    // result only afterwards. A script error returns here, before anything is sent.
    auto script = script_object(request, source);
    if (!script)
        return std::unexpected(std::move(script.error()));
    return PreparedAggregationRun{.request = std::move(request), .script = std::move(*script)};
}

application::Task<PreviewOutcome> run_preview_aggregation(PreparedAggregationRun prepared,
                                                          ScriptPreviewLink link,
                                                          application::JobToken cancel) {
    // Both references point into prepared, which is taken by value and so lives in the coroutine
    // across every co_await.
    const AggregationRunRequest& request = prepared.request;
    AggregationScript& script = prepared.script;
    // One snapshot is used for all batches, so every lap is evaluated on the same one.
    auto snapshot = co_await wait_for_preview_snapshot(link.sources, request.outing, cancel);
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    const std::vector<LapQuery> queries = lap_queries(request.lap_ranges);
    // Sized by laps and not by queries, so a lap that got no query keeps its nullopt.
    std::vector<std::optional<Json>> answers(request.lap_ranges.size());
    std::uint64_t execution_ms = 0;
    // Each batch is answered before the next is sent. If a batch held 4 laps, 10 queries would go
    // out as 0 to 3, 4 to 7 and 8 to 9. Without any queries nothing is sent and every lap becomes
    // "Not evaluated".
    for (std::size_t start = 0; start < queries.size(); start += aggregation_batch_laps) {
        const std::size_t end = std::min(queries.size(), start + aggregation_batch_laps);
        Json batch = Json::array();
        for (std::size_t q = start; q < end; ++q) {
            Json query = preview_source_arguments(**snapshot);
            query["query"] = "aggregate";
            query["offset"] = queries[q].first;
            query["count"] = queries[q].count;
            query["channels"] = Json::array(
                {Json{{"system", request.channel.system}, {"name", request.channel.name}}});
            // The object is copied into each query, so it must stay intact until the last batch is
            // built.
            query["aggregations"] = Json::array({Json{{"script", script.object}}});
            batch.push_back(std::move(query));
        }
        PreviewRequest sent{.request = {"telemetry_batch", "", Json{{"queries", std::move(batch)}}},
                            .outings = {*snapshot}};
        auto reply = co_await send_preview_request(std::move(sent), link.service, cancel);
        // A batch that fails as a whole ends the run with its error, and the answers of earlier
        // batches are dropped. A script error within one lap is different: it arrives as that
        // lap's summary.
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        execution_ms += reply->execution_ms;
        auto value = preview_reply_value(*reply);
        if (!value)
            co_return std::unexpected(std::move(value.error()));
        // Results are matched by position: with start 4, result 1 belongs to queries[5], whose lap
        // field gives the place in answers. The double bound ignores surplus results and leaves
        // laps of a short reply unanswered.
        if (const Json& results = member(*value, "results"); results.is_array())
            for (std::size_t k = 0; k < results.size() && start + k < end; ++k)
                answers[queries[start + k].lap] = results[k];
    }
    PreviewResult result =
        aggregation_result(request.lap_ranges, answers, request.channel, execution_ms);
    // The controls are moved out of the prepared script here, after the last use of it.
    result.input_controls =
        std::make_shared<const std::vector<InputControl>>(std::move(script.input_controls));
    co_return std::make_shared<const PreviewResult>(std::move(result));
}

}  // namespace kelvanor::desk
