#pragma once

// What the script previews, script exports and detector queries share: the
// slice check, the allowance of a run, the laps and input bindings of a
// snapshot, and the replay of a script's callbacks in an isolated session
// over the confirmed samples of one outing.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/scripts/callback_channels.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

namespace kelvanor::analysis {

// `limit_exceeded` "Preview exceeded its execution slice. ..." once the
// execution clock has reached the deadline.
std::expected<void, application::ApplicationError> check_preview_slice(
    telemetry::ExecutionInstant deadline);

// The memory of a script run and the time left until the deadline, capped at
// the limits' time allowance.
telemetry::scripting::ScriptLimits execution_allowance(const AnalysisLimits& limits,
                                                       telemetry::ExecutionInstant deadline);

// Whole milliseconds of execution time since `start`.
std::uint64_t execution_ms_since(telemetry::ExecutionInstant start);

// The view's completed laps, then its open lap, with the reference lap.
telemetry::scripting::ExecutionLaps snapshot_laps_with_current(const SourceView& view,
                                                               const telemetry::Lap* reference);

// One {name, mode, channel, optional, diagnostic} record per channel input of
// the declaration, in its order, as the run will bind them.
application::Json channel_input_bindings(const telemetry::scripting::ScriptMeta& declaration,
                                         const telemetry::scripting::ScriptArgs& arguments,
                                         const telemetry::scripting::OutingView& outing,
                                         bool reference_available);

// Whether a binding without a channel belongs to an input that is not optional.
bool required_input_unavailable(const application::Json& bindings);

// A replay over a reduced source reads only the channels the desktop program
// prepared for it: every channel the callbacks read (of a script preview with
// its overrides, of a detector with its arguments) must be among them.
std::expected<void, application::ApplicationError> admit_script_projection(
    const SourceView& target, const telemetry::scripting::ScriptMeta& declaration,
    const InputOverrides& overrides);
std::expected<void, application::ApplicationError> admit_detector_projection(
    const SourceView& target, const telemetry::scripting::ScriptMeta& declaration,
    const telemetry::scripting::ScriptArgs& arguments);

struct IsolatedReplay {
    const telemetry::scripting::ScriptedMathChannel& script;
    std::string session_key;
    const telemetry::scripting::OutingView& outing;
    std::uint64_t confirmed = 0;
    telemetry::scripting::ExecutionLaps laps;
    const AnalysisLimits& limits;
    telemetry::ExecutionInstant deadline;
};

struct ReplayOutcome {
    std::shared_ptr<const telemetry::scripting::OutingRunOutput> output;
    std::uint64_t processed = 0;
    std::uint64_t duplicates = 0;
    bool complete = false;
};

// Feeds only the confirmed samples, from the outing's first; on_end runs once
// they are all the outing has. Emitted events stay out of the outing.
std::expected<ReplayOutcome, telemetry::scripting::ScriptError> replay_isolated_script(
    const IsolatedReplay& replay);

// "processed_count", "callback_count", "duplicate_timestamp_rows" and
// "timestamp_grouping", in this order.
void insert_callback_statistics(application::Json& object, std::uint64_t processed,
                                std::uint64_t duplicates);

// A replay that failed: "status" "failed", the error in "diagnostics" with
// its line where it has one, and "execution_ms".
application::Json failed_replay(application::Json frame,
                                const telemetry::scripting::ScriptError& error,
                                telemetry::ExecutionInstant start);

}  // namespace kelvanor::analysis
