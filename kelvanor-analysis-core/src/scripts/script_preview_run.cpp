// A script preview: admitted within its limits, its inputs bound and
// described, then replayed over the outing's confirmed samples.
#include "kelvanor-analysis-core/scripts/script_preview_run.hpp"

#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-analysis-core/scripts/preview_inputs.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-analysis-core/scripts/script_input_overrides.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "script_preview_rows.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
namespace ts = telemetry::scripting;

// Runs before the source is parsed. It bounds the combined source and modules, the number of
// overrides and, for a preview, the display points. One message names the limits together,
// whichever of them was passed.
std::expected<void, ApplicationError> check_run_limits(const ScriptPreviewRun& run,
                                                       const AnalysisLimits& limits) {
    const std::uint64_t module_bytes = run.modules.total_source_len();
    // The sum saturates because a wrapped total would come out small and pass the size check. With
    // module_bytes at UINT64_MAX - 4 and a 10-byte source, 10 > 4 holds, so bytes becomes
    // UINT64_MAX.
    const std::uint64_t bytes = run.source.size() > UINT64_MAX - module_bytes
                                    ? UINT64_MAX
                                    : run.source.size() + module_bytes;
    // An export skips this check and reports its display points as null. For a preview both ends
    // are allowed: 1 is refused, while 2 and max_display_points itself pass.
    const bool points_outside =
        !run.export_mode &&
        (run.display_points < 2 || run.display_points > limits.max_display_points);
    if (bytes > limits.max_script_source_bytes || run.overrides.size() > limits.max_script_inputs ||
        points_outside) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Preview limits: " + std::to_string(limits.max_script_source_bytes / 1024) +
            " KiB source including required modules, " + std::to_string(limits.max_script_inputs) +
            " overrides and 2\u2013" + std::to_string(limits.max_display_points) +
            " display points. Replay is bounded by its execution and memory allowances."));
    }
    return {};
}

// Needs the parsed declaration, so it comes after check_run_limits, which can count the overrides
// but not the declared inputs. Both counts are held to max_script_inputs.
std::expected<void, ApplicationError> check_declaration(const ts::ScriptMeta& declaration,
                                                        const AnalysisLimits& limits) {
    if (declaration.kind == ts::ScriptKind::Aggregation) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Aggregation scripts have no callbacks to replay. Evaluate them with "
            "telemetry aggregate, or choose them as a widget aggregation."));
    }
    if (declaration.inputs.size() > limits.max_script_inputs) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Preview supports at most " + std::to_string(limits.max_script_inputs) +
            " declared inputs."));
    }
    return {};
}

// The selected lap among the snapshot's laps, its open lap included.
std::expected<const telemetry::Lap*, ApplicationError> find_selected_lap(const SourceView& view,
                                                                         const Uuid& id) {
    // The id is compared with an identity computed for each lap, so the search is linear and the
    // first match wins. The result points at the lap the view hands out, not at a copy, so the
    // view must outlive its use.
    for (std::size_t i = 0; i < view.lap_count(); ++i) {
        if (lap_identity(view, view.lap(i)) == id) {
            return &view.lap(i);
        }
    }
    return std::unexpected(
        ApplicationError::invalid_arguments("The selected lap is not in this snapshot."));
}

Json limits_json(const ScriptPreviewRun& run, const AnalysisLimits& limits) {
    Json object = Json::object();
    object["memory_bytes"] = limits.script_memory_bytes;
    object["native_output_storage_bytes"] = limits.native_output_bytes;
    object["native_input_storage_bytes"] = limits.script_run_budget_bytes;
    object["presentation_storage_bytes"] = limits.presentation_bytes;
    // Null means that no time cap is set, which differs from a cap of 0. The cast drops fractions
    // of a millisecond: 1500 microseconds is reported as 1.
    object["execution_ms"] =
        limits.script_time_cap
            ? Json(static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(*limits.script_time_cap)
                      .count()))
            : Json(nullptr);
    object["display_points"] = run.export_mode ? Json(nullptr) : Json(run.display_points);
    return object;
}

// Carries the values for response_frame. Apart from the inputs, the two counts and the flag, its
// members are references, so a Frame must not outlive the objects it was built from. It is used as
// a temporary for a single call.
struct Frame {
    const ScriptPreviewRun& run;
    const ts::ScriptMeta& declaration;
    const ts::OutingView& outing;
    const SourceView& target;
    Json inputs;
    const std::optional<Uuid>& lap;
    std::uint64_t samples = 0;
    std::uint64_t confirmed = 0;
    bool complete = true;
    const std::optional<ReferenceLapRequest>& reference;
};

// The channel catalogue is built once and shared by the controls, which keep the declaration's
// input order. A script without inputs gives an empty array.
Json input_controls(const ts::ScriptMeta& declaration, const ts::OutingView& outing,
                    const SourceView& target, const AnalysisLimits& limits) {
    const std::vector<ChannelChoice> catalog = channel_choice_catalog(outing, target);
    Json controls = Json::array();
    for (const auto& input : declaration.inputs) {
        controls.push_back(write_input_control(input, catalog, limits));
    }
    return controls;
}

// Fills in the fields that do not depend on the replay, so unavailable, failed and completed
// previews start from the same object. The frame is taken by value so that its inputs can be moved
// out.
Json response_frame(Frame frame, const AnalysisLimits& limits) {
    Json object = Json::object();
    object["kind"] = ts::script_kind_name(frame.declaration.kind);
    object["name"] = frame.declaration.name;
    object["unit"] = frame.declaration.unit;
    object["inputs"] = std::move(frame.inputs);
    object["lap"] = frame.lap ? Json(frame.lap->to_string()) : Json(nullptr);
    object["source_kind"] = "preview";
    object["limits"] = limits_json(frame.run, limits);
    object["source_samples"] = frame.samples;
    object["confirmed_input_count"] = frame.confirmed;
    // The comparison keeps the unsigned subtraction from wrapping. With 1000 samples and 900
    // confirmed, 100 are pending; if confirmed were larger than samples, the answer would be 0.
    object["pending_input_count"] =
        frame.samples > frame.confirmed ? frame.samples - frame.confirmed : 0;
    object["input_complete"] = frame.complete;
    object["reference"] = frame.reference ? Json(frame.reference->lap.to_string()) : Json(nullptr);
    object["input_controls"] =
        input_controls(frame.declaration, frame.outing, frame.target, limits);
    // The view pointer is followed only when a reference exists; without one both reference fields
    // are null.
    object["reference_source"] =
        frame.reference ? Json(frame.reference->view->source.to_string()) : Json(nullptr);
    object["comparison_axis"] = "time";
    object["available_laps"] = available_laps(frame.target, limits);
    return object;
}

}  // namespace

// Works from cheap checks to costly steps: limits, declaration, input binding, then replay. A
// refused request returns an error, but unresolved required inputs return a normal result that
// carries a status.
Outcome run_script_preview(const ScriptPreviewRun& run, const SourceView& target,
                           const std::optional<ReferenceLapRequest>& reference,
                           const AnalysisLimits& limits, telemetry::ExecutionInstant deadline) {
    if (auto slice = check_preview_slice(deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    // Taken before any parsing and passed on to both the failed and the completed presentation, so
    // both measure from the same instant.
    const auto start = telemetry::execution_clock_tick(std::chrono::steady_clock::now());
    // Stays null when no reference was requested. That null later tells the input bindings and the
    // replay laps that there is no reference lap.
    const telemetry::Lap* reference_lap = nullptr;
    if (reference) {
        auto lap = admit_reference_lap(*reference->view, reference->lap, limits);
        if (!lap) {
            return std::unexpected(std::move(lap.error()));
        }
        reference_lap = *lap;
    }
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(target.telemetry);
    // A snapshot with a mutable boundary confirms samples up to that boundary; without one the
    // whole file counts. A boundary of 900 in a file of 1000 samples gives 900 confirmed, and
    // input_complete is false because a boundary is present.
    const std::uint64_t confirmed = target.mutable_boundary.value_or(file.sample_count());
    if (auto checked = check_run_limits(run, limits); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto declaration = ts::parse_script_meta_cached(run.source, run.modules,
                                                    execution_allowance(limits, deadline));
    if (!declaration) {
        return std::unexpected(declaration_refusal(declaration.error()));
    }
    // The list is built before the loop starts, so all three checks run even if the first fails.
    // The first failure in list order is the one reported. Each element is copied because a list's
    // elements are const and the error is moved out.
    for (auto check : {check_preview_slice(deadline), check_declaration(**declaration, limits),
                       admit_script_projection(target, **declaration, run.overrides)}) {
        if (!check) {
            return std::unexpected(std::move(check.error()));
        }
    }
    const ts::FileOutingView outing(file, target.lap_track());
    auto arguments = apply_input_overrides(**declaration, run.overrides, outing);
    if (!arguments) {
        return std::unexpected(std::move(arguments.error()));
    }
    // Left empty when no lap is selected. The window limits what is presented; the replay below is
    // not given it and covers the outing's confirmed samples.
    std::optional<LapWindow> window;
    if (run.lap) {
        auto lap = find_selected_lap(target, *run.lap);
        if (!lap) {
            return std::unexpected(std::move(lap.error()));
        }
        window = LapWindow{telemetry::lap_start_time(**lap), telemetry::lap_end_time(**lap)};
    }
    Json object = response_frame({.run = run,
                                  .declaration = **declaration,
                                  .outing = outing,
                                  .target = target,
                                  .inputs = channel_input_bindings(
                                      **declaration, *arguments, outing, reference_lap != nullptr),
                                  .lap = run.lap,
                                  .samples = file.sample_count(),
                                  .confirmed = confirmed,
                                  .complete = !target.mutable_boundary.has_value(),
                                  .reference = reference},
                                 limits);
    // Stops before a script is built, since a replay without its required inputs is not attempted.
    // The caller still gets the whole frame, including the input controls needed to resolve them.
    if (required_input_unavailable(object["inputs"])) {
        object["status"] = "unavailable";
        object["diagnostics"] = Json::array(
            {Json{{"message", "Resolve the required inputs before running this preview."}}});
        return object;
    }
    ts::ScriptedMathChannel script =
        ts::ScriptedMathChannel::from_declaration(**declaration, run.source, std::nullopt)
            .with_modules(run.modules);
    // The input bindings have already read the arguments while the frame was built. This move has
    // to stay after that, and arguments must not be read below it.
    script.args = std::make_shared<const ts::ScriptArgs>(std::move(*arguments));
    script.settings = ts::settings_snapshot(run.settings);
    // The session key depends on the source alone, so previews of the same source share one key
    // whatever their script or lap.
    auto outcome =
        replay_isolated_script({.script = script,
                                .session_key = "preview:" + target.source.to_string(),
                                .outing = outing,
                                .confirmed = confirmed,
                                .laps = snapshot_laps_with_current(target, reference_lap),
                                .limits = limits,
                                .deadline = deadline});
    if (!outcome) {
        return failed_replay(std::move(object), outcome.error(), start);
    }
    // The replay may have used up the time, so the deadline is checked again before rows are
    // built.
    if (auto slice = check_preview_slice(deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    // The presentation refers to file, outing, outcome and window by reference. They are locals of
    // this function, so the result has to be complete when the call returns.
    return present_script_preview(std::move(object), {.file = file,
                                                      .outing = outing,
                                                      .outcome = *outcome,
                                                      .window = window,
                                                      .export_mode = run.export_mode,
                                                      .display_points = run.display_points,
                                                      .confirmed = confirmed,
                                                      .limits = limits,
                                                      .deadline = deadline,
                                                      .start = start});
}

}  // namespace kelvanor::analysis
