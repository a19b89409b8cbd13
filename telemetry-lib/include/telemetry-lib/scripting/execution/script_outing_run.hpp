#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/execution/off_sample_outputs.hpp"
#include "telemetry-lib/scripting/execution/preview_limits.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"
#include "telemetry-lib/scripting/execution/sample_times.hpp"
#include "telemetry-lib/scripting/execution/script_memory_budget.hpp"
#include "telemetry-lib/scripting/session/captured_output_slots.hpp"

namespace kelvanor::telemetry::scripting {

// The limits of every per-outing run: the engine's memory and per-callback
// time, and optionally a deadline for each pass measured on the execution
// clock. A channel or detector over a long outing runs as long as its rows
// take (each callback stays bounded, and cancelling stops it); a caller with a
// budget of its own, such as a replay answering a query, sets the deadline.
struct OutingRunLimits {
    ScriptLimits per_call = kDeclarationLimits;
    std::optional<std::chrono::nanoseconds> overall;
};

// What a per-outing run executes: a script with its modules, the user's
// arguments and the settings its number inputs read.
struct OutingRunRequest {
    std::string source;
    script_modules::ScriptModules modules;
    std::shared_ptr<const ScriptArgs> args = std::make_shared<const ScriptArgs>();
    std::shared_ptr<const ScriptSettings> settings = std::make_shared<const ScriptSettings>();
    std::string name;  // prefix of event identifiers
    OutingRunLimits limits;
    // An isolated run (a detector replayed for a query) hands its events back
    // only, leaving the outing's own events as they were.
    bool store_events_in_outing = true;

    static OutingRunRequest of_channel(const ScriptedMathChannel& definition, std::string name);
};

// The output of a run: one slot per distinct input time, and the events. A
// run over a captured input range (a preview or an isolated run) puts every
// output in the slot of the sample it names, one per sample. Any other run
// keys its outputs by their exact timestamps: a slot holds the output at
// exactly its sample's time, and `off_sample` those at other times.
struct OutingRunOutput {
    SampleTimes sample_times;
    CapturedOutputSlots slots{0};
    OffSampleOutputs off_sample;
    std::vector<TelemetryEvent> events;
    std::vector<MemoryReservation> held;  // the budget bytes of the kept output
};

// A value or gap at a time, or the end of what the run delivered.
struct RunOutputEnd {};
using RunOutputValue = std::variant<std::optional<double>, RunOutputEnd>;

class SparseOutputChannel;

// A prepared run of one script over one outing part that may still grow:
// each execute() feeds the rows that arrived since the last one. Used on one
// thread at a time.
class ScriptRun {
  public:
    ~ScriptRun();
    ScriptRun(ScriptRun&&) noexcept;

    // Reads the declaration, resolves the number inputs and opens the session
    // (init runs here). Channel inputs are bound at the first execute.
    static std::expected<ScriptRun, ScriptError> prepare(const OutingRunRequest& request,
                                                         const CancelFlag& cancel);

    // Feeds the new rows of `part`. Unless `final`, the rows carrying the
    // newest time are held back (a later row may repeat it); with `final` every
    // row is fed and on_end runs. A part still being recorded is read up to
    // the rows its writer confirmed and is never final. `row_limit` caps the
    // rows of a final pass and may not fall below what was fed. An input
    // computed by another script is read from that script's run on the outing
    // (its failure is this run's): the pass stops at the end of that run and
    // leaves the later rows and on_end to a later pass. With a
    // preview deadline the pass stops at it and its inputs are charged to the
    // preview's byte allowance. `laps` gives an events script its laps, a math
    // script the track of its lap detection, and both the reference lap with
    // its offsets by lap. Emitted events are also stored in the outing's
    // events, unless the request keeps them out. Returns the outputs so far.
    std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute(
        const OutingView& part, bool final, std::optional<std::size_t> row_limit = std::nullopt,
        const PreviewLimits& preview = {}, const ExecutionLaps& laps = {});

    bool done() const;
    std::size_t delivered_rows() const;
    std::size_t merged_rows() const;

    struct State;

  private:
    explicit ScriptRun(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The run's output at local times of its part that mostly rise, as a column
// walks its rows (each lookup starts where the last one ended): the value of
// the sample at that time (within 1e-6), a gap between samples, or the end
// past the last. A sample whose slot holds nothing reads the line between the
// outputs around its time, within the script's usual cadence.
class RunOutputCursor {
  public:
    explicit RunOutputCursor(const OutingRunOutput& output);
    ~RunOutputCursor();
    RunOutputValue at(double local_time);

  private:
    const OutingRunOutput* output_;
    std::size_t next_ = 0;
    // The outputs read as a sparse channel, made at the first sample without output.
    std::unique_ptr<SparseOutputChannel> sparse_;
};

// Runs the script over every row of one outing part on the calling thread:
// inputs resolved, one sample per distinct row time (equal times merge into
// the later row), recorded discontinuities as gaps, outputs placed after
// every push. Stops with Cancelled when `cancel` is set and with the time
// limit at the overall deadline, when the request sets one.
std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_script_on_outing(
    const OutingRunRequest& request, const OutingView& part, const CancelFlag& cancel,
    const ExecutionLaps& laps = {});

}  // namespace kelvanor::telemetry::scripting
