// The detector query up to its replay: the entry checks in their order, the
// provenance of the detector's source, its declaration and inputs, and the
// response frame with its fixed keys.
#include "kelvanor-analysis-core/events/detector_query.hpp"

#include <cmath>
#include <string>

#include "detector_replay.hpp"
#include "kelvanor-analysis-core/events/event_json.hpp"
#include "kelvanor-analysis-core/events/event_query.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
namespace ts = telemetry::scripting;
namespace channel_records = application::records::channels;

// Stops at UINT64_MAX instead of wrapping: with b = 10, any a above UINT64_MAX - 10 gives
// UINT64_MAX. Two huge sizes therefore cannot add up to a small one that passes the source limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Under the standard limits the refusal is one fixed sentence that clients match word for
// word, though it names less than those limits allow (128 KiB of 512, 32 inputs of 64, 128
// events of 256, sixteen filters of 32). Any other record is described by its own numbers.
std::string query_limits_message(const AnalysisLimits& limits) {
    if (limits == standard_analysis_limits) {
        return "Detector query limits: 128 KiB source including required modules, 32 inputs, "
               "1\u2013128 events and sixteen filters over a finite ordered time range. Replay "
               "is bounded by its execution and memory allowances.";
    }
    // The division drops a partial KiB: a limit of 1,500 bytes reads as 1 KiB here, while
    // check_query_limits compares the exact bytes.
    return "Detector query limits: " + std::to_string(limits.max_script_source_bytes / 1024) +
           " KiB source, " + std::to_string(limits.max_script_inputs) + " inputs, 1\u2013" +
           std::to_string(limits.max_events) + " events and " +
           std::to_string(limits.max_event_filters) + " filters over a finite ordered time range.";
}

// One message answers every failed bound, so the caller learns the limits but not which one was
// broken. The script's source and arguments must be set, as both are dereferenced without a test.
std::expected<void, ApplicationError> check_query_limits(const DetectorQuery& query,
                                                         const AnalysisLimits& limits) {
    const std::uint64_t source_bytes =
        saturating_add(query.script.source->size(), query.script.modules.total_source_len());
    // Values equal to a limit pass, and so does an empty range with start == end. The ordering
    // test already fails on NaN, but the finite tests are still needed to refuse an infinite start
    // or end.
    const bool within =
        source_bytes <= limits.max_script_source_bytes &&
        query.script.args->size() <= limits.max_script_inputs && query.limit >= 1 &&
        query.limit <= limits.max_events && query.filters.size() <= limits.max_event_filters &&
        std::isfinite(query.start) && std::isfinite(query.end) && query.start <= query.end;
    if (!within) {
        return std::unexpected(ApplicationError::invalid_arguments(query_limits_message(limits)));
    }
    return {};
}

std::expected<void, ApplicationError> check_provenance(const DetectorQuery& query) {
    // The digest covers the main source text alone, not its modules, and is compared as hex text,
    // so script_revision must be made the same way.
    if (telemetry::to_hex(telemetry::sha256(*query.script.source)) != query.script_revision) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Detector source hash does not match its provenance."));
    }
    return {};
}

Json limits_json(const AnalysisLimits& limits) {
    Json object = Json::object();
    // Without a time cap the key is null rather than absent or 0. A cap is cut to whole
    // milliseconds: 2,500 microseconds reads as 2.
    object["execution_ms"] =
        limits.script_time_cap
            ? Json(static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(*limits.script_time_cap)
                      .count()))
            : Json(nullptr);
    object["memory_bytes"] = limits.script_memory_bytes;
    object["native_output_storage_bytes"] = limits.native_output_bytes;
    object["native_input_storage_bytes"] = limits.script_run_budget_bytes;
    object["page_bytes"] = limits.max_page_event_bytes;
    return object;
}

// How much of the source is settled: with 1,000 samples and a mutable boundary at 900, confirmed
// is 900 and complete is false.
struct InputCounts {
    std::uint64_t confirmed = 0;
    bool complete = true;
};

// Writes the whole set of keys up front, with events, next_offset and diagnostics empty or null,
// so an answer given without a replay has them too. The status is not set here.
Json response_frame(const DetectorQuery& query, Json inputs, const InputCounts& counts,
                    std::uint64_t total_samples, const AnalysisLimits& limits) {
    Json frame = Json::object();
    frame["source_kind"] = "derived";
    frame["execution"] = "isolated_replay";
    frame["page"] = query.page.to_string();
    frame["detector"] = query.detector.to_string();
    frame["configuration_revision"] = query.configuration_revision;
    frame["workspace_snapshot"] = query.workspace_snapshot.to_string();
    frame["enabled_on_page"] = query.enabled;
    // A name is held behind two levels, so it takes two dereferences once its presence is known.
    frame["script_path"] = query.script.file_name ? Json(**query.script.file_name) : Json(nullptr);
    frame["script_revision"] = query.script_revision;
    frame["arguments"] = channel_records::ScriptArgs::write(*query.script.args);
    frame["inputs"] = std::move(inputs);
    frame["reference"] = query.reference ? Json(query.reference->to_string()) : Json(nullptr);
    frame["comparison_axis"] = "time";
    // The range as requested; it is not clipped to the recorded samples here.
    frame["overlap"] = Json::array({query.start, query.end});
    Json filters = Json::array();
    for (const auto& filter : query.filters) {
        filters.push_back(event_filter_to_json(filter));
    }
    frame["filters"] = std::move(filters);
    frame["offset"] = query.offset;
    frame["confirmed_input_count"] = counts.confirmed;
    // The comparison keeps the unsigned subtraction from wrapping when the boundary lies at or
    // past the last sample: 1,000 samples with 900 confirmed leave 100 pending.
    frame["pending_input_count"] =
        total_samples > counts.confirmed ? total_samples - counts.confirmed : 0;
    frame["input_complete"] = counts.complete;
    frame["events"] = Json::array();
    frame["next_offset"] = nullptr;
    frame["diagnostics"] = Json::array();
    frame["limits"] = limits_json(limits);
    return frame;
}

}  // namespace

// Refusals return as errors in a fixed order, ending with the reference lap; missing required
// inputs instead give a normal result.
Outcome query_detector_events(const DetectorQuery& query, const SourceView& target,
                              const std::optional<ReferenceLapRequest>& reference,
                              const AnalysisLimits& limits, telemetry::ExecutionInstant deadline) {
    if (auto slice = check_preview_slice(deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    // Taken before the checks and the parse, so a duration measured from it includes them.
    const auto start = telemetry::execution_clock_tick(std::chrono::steady_clock::now());
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(target.telemetry);
    // The boundary is the index of the first sample that may change, which equals the number of
    // settled samples before it. Without one, the whole file counts as confirmed.
    const InputCounts counts{target.mutable_boundary.value_or(file.sample_count()),
                             !target.mutable_boundary.has_value()};
    // All three checks run while the list is built; the loop only picks the first failure in this
    // order. Each check is a copy because the list's elements are const and the error is moved
    // out.
    for (auto check : {check_query_limits(query, limits), check_event_filter_bounds(query.filters),
                       check_provenance(query)}) {
        if (!check) {
            return std::unexpected(std::move(check.error()));
        }
    }
    auto declaration = ts::parse_script_meta_cached(*query.script.source, query.script.modules,
                                                    execution_allowance(limits, deadline));
    if (!declaration) {
        return std::unexpected(declaration_refusal(declaration.error()));
    }
    // Parsing may have used up the slice, so it is tested again before further work.
    if (auto slice = check_preview_slice(deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    // The earlier limit counted the arguments sent; this one counts the inputs the script
    // declares, known only after parsing.
    if ((*declaration)->kind != ts::ScriptKind::Events ||
        (*declaration)->inputs.size() > limits.max_script_inputs) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Choose an event callback script with at most " +
            std::to_string(limits.max_script_inputs) + " inputs."));
    }
    if (auto admitted = admit_detector_projection(target, **declaration, *query.script.args);
        !admitted) {
        return std::unexpected(std::move(admitted.error()));
    }
    // Stays null without a reference; the input bindings below are told only whether it is set.
    const telemetry::Lap* reference_lap = nullptr;
    if (reference) {
        // A given reference must carry a view, since it is dereferenced here.
        auto lap = admit_reference_lap(*reference->view, reference->lap, limits);
        if (!lap) {
            return std::unexpected(std::move(lap.error()));
        }
        reference_lap = *lap;
    }
    const ts::FileOutingView outing(file, target.lap_track());
    Json frame = response_frame(
        query,
        channel_input_bindings(**declaration, *query.script.args, outing, reference_lap != nullptr),
        counts, file.sample_count(), limits);
    // The frame is returned with its bindings, so the client can still see the inputs behind the
    // unavailable status.
    if (required_input_unavailable(frame["inputs"])) {
        frame["status"] = "unavailable";
        frame["diagnostics"] = Json::array(
            {Json{{"message", "Required detector inputs are unavailable for this outing."}}});
        return frame;
    }
    // The frame is moved away here and must not be read afterwards. The replay is handed the
    // confirmed count, not the sample total, which keeps it in step with the confirmed_input_count
    // already written.
    return replay_detector(std::move(frame), {.query = query,
                                              .target = target,
                                              .outing = outing,
                                              .confirmed = counts.confirmed,
                                              .reference = reference,
                                              .reference_lap = reference_lap,
                                              .limits = limits,
                                              .deadline = deadline,
                                              .start = start});
}

}  // namespace kelvanor::analysis
