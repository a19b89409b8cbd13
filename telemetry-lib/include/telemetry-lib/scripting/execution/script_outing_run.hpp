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
#include "telemetry-lib/scripting/execution/script_memory_budget.hpp"
#include "telemetry-lib/scripting/session/captured_output_slots.hpp"

namespace kelvanor::telemetry::scripting {

// The limits of every per-outing run: the engine's memory and per-callback
// time, and a deadline for the whole run measured on the execution clock.
struct OutingRunLimits {
    ScriptLimits per_call = kDeclarationLimits;
    std::chrono::nanoseconds overall = std::chrono::seconds(60);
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

    static OutingRunRequest of_channel(const ScriptedMathChannel& definition, std::string name);
};

// The output of a run: one slot per distinct input time, and the events.
struct OutingRunOutput {
    std::vector<double> sample_times;  // ascending
    CapturedOutputSlots slots{0};
    std::vector<TelemetryEvent> events;
    MemoryReservation held;
};

// A value or gap at a time, or the end of what the run delivered.
struct RunOutputEnd {};
using RunOutputValue = std::variant<std::optional<double>, RunOutputEnd>;

// The run's output at a local time of its part: the value of the sample at
// that time (within 1e-6), a gap between samples, or the end past the last.
RunOutputValue run_output_at(const OutingRunOutput& output, double local_time);

// Runs the script over every row of one outing part on the calling thread:
// inputs resolved, one sample per distinct row time (equal times merge into
// the later row), recorded discontinuities as gaps, outputs placed after
// every push. Stops with Cancelled when `cancel` is set and with the time
// limit at the overall deadline.
std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError> execute_script_on_outing(
    const OutingRunRequest& request, const OutingView& part, const CancelFlag& cancel);

}  // namespace kelvanor::telemetry::scripting
