/*
 * Runs a scripted channel over a whole file and lets its output be read at fractional sample
 * positions. A read gives a value, an empty value for a gap, or an end marker once the position
 * lies past the last output time. The run is started and waited for in one call, which then hands
 * the shared output to the reader.
 */
#include "telemetry-lib/scripting/channels/script_output.hpp"

#include <cmath>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/scripting/session/output_placement.hpp"

namespace kelvanor::telemetry::scripting {

ScriptOutput::ScriptOutput(TelemetryFile file, std::shared_ptr<const OutingRunOutput> output)
    : file_(std::move(file)),
      output_(std::move(output)),
      sparse_(std::make_shared<const SparseOutputChannel>(*output_)) {}

// A sample outside the file is not past the output, it is simply not there. A run that produced no
// output is past its end at any sample with a finite time.
bool ScriptOutput::past_output(std::uint64_t sample) const {
    if (sample >= file_.sample_count())
        return false;
    const double time = file_.time_at_sample(sample);
    const auto& times = output_->sample_times;
    return std::isfinite(time) && (times.empty() || time > times.back() + kOutputTimeTolerance);
}

RunOutputValue ScriptOutput::value_at_file_position(double position) const {
    if (!(position >= 0.0) || !std::isfinite(position))
        return std::optional<double>{};
    const double whole = std::floor(position);
    const auto sample = static_cast<std::uint64_t>(whole);
    // Between two samples both neighbours count: position 7.25 is at the end when sample 8 is,
    // while 7.0 depends on sample 7 alone.
    if (past_output(sample) || (position != whole && past_output(sample + 1)))
        return RunOutputEnd{};
    return sparse_->value_at(file_, position);
}

std::expected<ScriptOutput, ScriptError> run_scripted_channel_on_file(
    const ScriptedMathChannel& definition, const TelemetryFile& file,
    const ReferenceContext* reference, EvaluationAxis axis) {
    auto evaluation =
        run_script_math_channel(definition, OutingPart{file, std::nullopt}, reference, axis);
    if (!evaluation)
        return std::unexpected(std::move(evaluation.error()));
    OutingRunResult result = (*evaluation)->wait();
    if (!result)
        return std::unexpected(std::move(result.error()));
    return ScriptOutput(file, std::move(*result));
}

}  // namespace kelvanor::telemetry::scripting
