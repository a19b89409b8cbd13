#pragma once
// The output of one scripted math channel's run over one file, read by sample times and by
// fractional file sample positions: what a growing lap needs to redo only the samples a new run
// changed.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/execution/sparse_output_channel.hpp"
#include "telemetry-lib/scripting/script_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::scripting {

class ScriptOutput {
  public:
    ScriptOutput(TelemetryFile file, std::shared_ptr<const OutingRunOutput> output);

    // The samples the run produced so far, and their times on the file's clock, ascending.
    std::size_t sample_count() const { return output_->sample_times.size(); }
    std::span<const double> sample_times() const { return output_->sample_times.span(); }

    // The value at a fractional file sample position: absent when the position lies past the
    // file's samples or its time is not finite; the end marker when the time lies beyond what
    // the run produced. A sample the script emitted nothing for reads the line between the
    // outputs around it, unless they lie further apart than its usual cadence allows; between
    // two samples, the line between their values (absent when either is).
    RunOutputValue value_at_file_position(double position) const;

  private:
    // Whether the sample's time lies beyond the last the run produced.
    bool past_output(std::uint64_t sample) const;

    TelemetryFile file_;
    std::shared_ptr<const OutingRunOutput> output_;
    std::shared_ptr<const SparseOutputChannel> sparse_;
};

// Runs the channel over the whole file, sharing the process-wide run cache, and waits for the
// run; its error when the script fails. The reference is handed to a script that compares
// against it, as the run cache keys it.
std::expected<ScriptOutput, ScriptError> run_scripted_channel_on_file(
    const ScriptedMathChannel& definition, const TelemetryFile& file,
    const ReferenceContext* reference = nullptr, EvaluationAxis axis = EvaluationAxis::Laptime);

}  // namespace kelvanor::telemetry::scripting
