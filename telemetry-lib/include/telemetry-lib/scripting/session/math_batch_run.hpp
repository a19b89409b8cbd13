#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {

// An input of a batch run: a number, or one value per sample.
using BatchInput = std::variant<double, std::vector<std::optional<double>>>;

// Runs a math script over a complete batch of samples and returns one value
// per sample. Samples without a timestamp become gaps ("missing timestamp").
// Each emitted value lands on the sample whose time lies within 1e-6 of its
// timestamp, at most once per sample.
std::expected<std::vector<std::optional<double>>, ScriptError> run_math_batch(
    std::string_view source, const script_modules::ScriptModules& modules,
    const std::map<std::string, BatchInput>& inputs,
    std::shared_ptr<const std::vector<std::optional<double>>> times, std::size_t sample_count,
    const ScriptLimits& limits);

}  // namespace kelvanor::telemetry::scripting
