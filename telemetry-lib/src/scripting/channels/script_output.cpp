#include "telemetry-lib/scripting/channels/script_output.hpp"

#include <cmath>
#include <variant>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"

namespace kelvanor::telemetry::scripting {

ScriptOutput::ScriptOutput(TelemetryFile file, std::shared_ptr<const OutingRunOutput> output)
    : file_(std::move(file)), output_(std::move(output)) {}

RunOutputValue ScriptOutput::value_at_sample(std::uint64_t sample) const {
    if (sample >= file_.sample_count())
        return std::optional<double>{};
    const double time = file_.time_at_sample(sample);
    if (!std::isfinite(time))
        return std::optional<double>{};
    return run_output_at(*output_, time);
}

RunOutputValue ScriptOutput::value_at_file_position(double position) const {
    if (!(position >= 0.0) || !std::isfinite(position))
        return std::optional<double>{};
    const double whole = std::floor(position);
    const auto sample = static_cast<std::uint64_t>(whole);
    RunOutputValue at = value_at_sample(sample);
    if (position == whole || !std::holds_alternative<std::optional<double>>(at))
        return at;
    const auto& first = std::get<std::optional<double>>(at);
    RunOutputValue next = value_at_sample(sample + 1);
    if (!std::holds_alternative<std::optional<double>>(next))
        return next;
    const auto& second = std::get<std::optional<double>>(next);
    if (!first || !second)
        return std::optional<double>{};
    return std::optional<double>(*first + (position - whole) * (*second - *first));
}

std::expected<ScriptOutput, ScriptError> run_scripted_channel_on_file(
    const ScriptedMathChannel& definition, const TelemetryFile& file) {
    auto evaluation = run_script_math_channel(definition, OutingPart{file, std::nullopt}, nullptr,
                                              EvaluationAxis::Laptime);
    if (!evaluation)
        return std::unexpected(std::move(evaluation.error()));
    OutingRunResult result = (*evaluation)->wait();
    if (!result)
        return std::unexpected(std::move(result.error()));
    return ScriptOutput(file, std::move(*result));
}

}  // namespace kelvanor::telemetry::scripting
