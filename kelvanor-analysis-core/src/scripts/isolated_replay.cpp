/*
 * Checks whether a script may run on a source, replays it over an outing within a deadline, and
 * shapes the results as JSON. The admission checks compare the channels a script needs with those
 * a reduced source holds. The time helpers turn one deadline into a refusal, a script allowance or
 * elapsed milliseconds. The replay draws its limits from that allowance and returns the output
 * with its row counts, while the JSON helpers report input bindings, statistics and failures.
 */
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"

#include <algorithm>

#include "kelvanor-analysis-core/scripts/declared_inputs.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"

namespace kelvanor::analysis {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace ts = telemetry::scripting;

namespace {

// Deadlines and start instants given to the functions below are compared with this clock, so they
// must come from the same one.
telemetry::ExecutionInstant clock_now() {
    return telemetry::execution_clock_tick(std::chrono::steady_clock::now());
}

// Dereferences the catalog without a test, so check_catalog has to pass first, as it does in both
// admission functions.
std::vector<telemetry::ChannelName> original_catalog(const SourceView& target) {
    std::vector<telemetry::ChannelName> catalog;
    for (const auto& channel : *target.projection_catalog) {
        catalog.push_back(channel.name);
    }
    return catalog;
}

// The first needed channel that is not among the reduced ones ends the check with a conflict. An
// empty list of needs passes.
std::expected<void, ApplicationError> check_prepared(
    const SourceView& target, const std::vector<telemetry::ChannelName>& needed) {
    for (const auto& channel : needed) {
        const bool prepared =
            std::any_of(target.reduced_channels.begin(), target.reduced_channels.end(),
                        [&](const auto& reduced) { return reduced.name == channel; });
        if (!prepared) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::conflict,
                "The callback requires a channel absent from its prepared input. Retry with a "
                "fresh snapshot."));
        }
    }
    return {};
}

std::expected<void, ApplicationError> check_catalog(const SourceView& target) {
    if (!target.projection_catalog) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments,
                                   "Callback projections require the original channel catalog."));
    }
    return {};
}

}  // namespace

// A source that is not reduced passes at once. For a reduced one the needs are worked out against
// the original catalog: matched against the reduced channels instead, a dropped channel would
// never show up as needed and its absence would go unnoticed.
std::expected<void, ApplicationError> admit_script_projection(const SourceView& target,
                                                              const ts::ScriptMeta& declaration,
                                                              const InputOverrides& overrides) {
    if (target.form != SourceForm::reduced) {
        return {};
    }
    if (auto catalog = check_catalog(target); !catalog) {
        return catalog;
    }
    return check_prepared(
        target, required_callback_channels(declaration, overrides, original_catalog(target)));
}

// Does the same for arguments that are already bound. A bound math channel makes the whole
// original catalog needed, so the source then has to hold every channel of it.
std::expected<void, ApplicationError> admit_detector_projection(const SourceView& target,
                                                                const ts::ScriptMeta& declaration,
                                                                const ts::ScriptArgs& arguments) {
    if (target.form != SourceForm::reduced) {
        return {};
    }
    if (auto catalog = check_catalog(target); !catalog) {
        return catalog;
    }
    return check_prepared(
        target, required_catalog_channels(declaration, arguments, original_catalog(target)));
}

// Reaching the deadline exactly already counts as exceeded, the same rule the replay applies
// before it starts.
std::expected<void, ApplicationError> check_preview_slice(telemetry::ExecutionInstant deadline) {
    if (clock_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Preview exceeded its execution slice. Use fewer inputs or a smaller outing."));
    }
    return {};
}

// Gives the smaller of the time left and the optional cap: with 500 ms left and a cap of 200 ms
// the script gets 200 ms, and with 80 ms left it gets 80 ms.
ts::ScriptLimits execution_allowance(const AnalysisLimits& limits,
                                     telemetry::ExecutionInstant deadline) {
    const auto now = clock_now();
    // A deadline already passed yields zero, not a negative duration.
    std::chrono::nanoseconds left = deadline > now ? deadline - now : std::chrono::nanoseconds(0);
    if (limits.script_time_cap && left > *limits.script_time_cap) {
        left = *limits.script_time_cap;
    }
    return {limits.script_memory_bytes, left};
}

// Part milliseconds are cut off, so 1.9 ms reports 1. A start that is not in the past reports 0,
// which also keeps a negative count from wrapping in the unsigned result.
std::uint64_t execution_ms_since(telemetry::ExecutionInstant start) {
    const auto now = clock_now();
    return now > start
               ? static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count())
               : 0;
}

ts::ExecutionLaps snapshot_laps_with_current(const SourceView& view,
                                             const telemetry::Lap* reference) {
    ts::ExecutionLaps laps;
    // Room for every lap at once: the open lap joins the recorded ones.
    laps.laps.reserve((view.laps != nullptr ? view.laps->size() : 0) + (view.current_lap ? 1 : 0));
    if (view.laps != nullptr) {
        laps.laps.insert(laps.laps.end(), view.laps->begin(), view.laps->end());
    }
    // The open lap goes in last, behind the recorded laps, as a copy with its own ownership, so
    // the list does not point into the view.
    if (view.current_lap) {
        laps.laps.push_back(std::make_shared<const telemetry::Lap>(*view.current_lap));
    }
    if (reference != nullptr) {
        laps.reference.reference_lap = reference->share();
    }
    return laps;
}

// Writes one record per declared channel input. A resolved input is "overridden" when its binding
// was explicit and "automatic" otherwise. An unresolved one has a null channel and carries the
// resolver's error as its diagnostic.
Json channel_input_bindings(const ts::ScriptMeta& declaration, const ts::ScriptArgs& arguments,
                            const ts::OutingView& outing, bool reference_available) {
    Json bindings = Json::array();
    for (const ts::ResolvedChannelInput& resolved :
         resolve_declared_inputs(declaration, arguments, outing, reference_available)) {
        Json record = Json::object();
        record["name"] = resolved.name;
        if (resolved.result) {
            record["mode"] = resolved.explicit_binding ? "overridden" : "automatic";
            record["channel"] = application::records::channels::Channel::write(*resolved.result);
        } else {
            record["mode"] = "unavailable";
            record["channel"] = nullptr;
        }
        record["optional"] = resolved.optional;
        record["diagnostic"] = resolved.result ? Json(nullptr) : Json(resolved.result.error());
        bindings.push_back(std::move(record));
    }
    return bindings;
}

// Reads the records written by channel_input_bindings and depends on their "mode" and "optional"
// keys. An optional input that is unavailable does not count.
bool required_input_unavailable(const Json& bindings) {
    return std::any_of(bindings.begin(), bindings.end(), [](const Json& binding) {
        return binding["mode"] == "unavailable" && binding["optional"] == false;
    });
}

std::expected<ReplayOutcome, ts::ScriptError> replay_isolated_script(const IsolatedReplay& replay) {
    // A deadline already reached is reported as a time limit error before any run is prepared.
    if (clock_now() >= replay.deadline) {
        ts::ScriptError passed = ts::ScriptError::time_limit();
        passed.limit = "preview execution";
        return std::unexpected(std::move(passed));
    }
    ts::OutingRunRequest request =
        ts::OutingRunRequest::of_channel(replay.script, replay.session_key);
    request.store_events_in_outing = false;
    const ts::ScriptLimits allowance = execution_allowance(replay.limits, replay.deadline);
    // The same time bounds a single call and the whole run, so one slow call may use up all of it.
    request.limits = {.per_call = allowance, .overall = allowance.time_limit};
    auto run = ts::ScriptRun::prepare(request, std::make_shared<std::atomic<bool>>(false));
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    // The preview deadline is a wall-clock bound; the execution clock never
    // runs ahead of the wall clock, so the run's own time limit stays the
    // tighter one.
    const ts::PreviewLimits preview{
        .deadline = std::chrono::steady_clock::now() + allowance.time_limit,
        .input_storage_bytes = replay.limits.script_run_budget_bytes,
        .output_storage_bytes = replay.limits.native_output_bytes};
    auto output = run->execute(replay.outing, true, replay.confirmed, preview, replay.laps);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return ReplayOutcome{.output = std::move(*output),
                         .processed = run->delivered_rows(),
                         .duplicates = run->merged_rows(),
                         .complete = run->done()};
}

// Rows that share a timestamp lead to one callback, so merged rows are taken off the processed
// count: 10 rows with 3 merged give 7 callbacks. The minimum stops the unsigned subtraction at
// zero should the merged count ever be larger.
void insert_callback_statistics(Json& object, std::uint64_t processed, std::uint64_t duplicates) {
    object["processed_count"] = processed;
    object["callback_count"] = processed - std::min(duplicates, processed);
    object["duplicate_timestamp_rows"] = duplicates;
    object["timestamp_grouping"] = "last_row_per_timestamp";
}

// Adds the failure to the frame the caller has already filled and keeps its other keys. The line
// is null when the error has none.
Json failed_replay(Json frame, const ts::ScriptError& error, telemetry::ExecutionInstant start) {
    const auto line = script_error_line(error);
    frame["status"] = "failed";
    frame["diagnostics"] =
        Json::array({Json{{"message", error.fmt()}, {"line", line ? Json(*line) : Json(nullptr)}}});
    frame["execution_ms"] = execution_ms_since(start);
    return frame;
}

}  // namespace kelvanor::analysis
