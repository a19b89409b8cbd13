/*
 * Checks an aggregation script against its limits and its own declaration, loads it and describes
 * what was loaded. prepare_aggregation_script bounds the source size before parsing, then compares
 * the caller's bindings and arguments with the declared inputs, and loads the script last. The
 * result keeps the script, its budget, the declaration and the effective arguments together.
 * aggregation_script_provenance writes the descriptive part of that result as JSON.
 */
#include "kelvanor-analysis-core/series/aggregation_script_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
using application::ApplicationError;
using application::Json;

using Refusal = std::expected<void, ApplicationError>;

ApplicationError refusal(const std::string& message) {
    return ApplicationError::make(application::ErrorCode::invalid_arguments, message);
}

// Messages name the script by its path when it has one; otherwise this phrase opens the sentence.
std::string label_of(const ScriptAggregationSpec& spec) {
    return spec.path.value_or("The aggregation script");
}

Refusal check_source_size(const ScriptAggregationSpec& spec, const AnalysisLimits& limits) {
    const std::uint64_t modules = spec.modules.total_source_len();
    // Saturates at the largest value instead of wrapping, so a huge module total cannot appear
    // small and pass. With 5 bytes of room left and a 6-byte source, size becomes the maximum.
    const std::uint64_t size =
        modules > std::numeric_limits<std::uint64_t>::max() - spec.source.size()
            ? std::numeric_limits<std::uint64_t>::max()
            : modules + spec.source.size();
    if (size > limits.max_script_source_bytes) {
        return std::unexpected(refusal(label_of(spec) + " exceeds the script source limit."));
    }
    return {};
}

Refusal check_declaration(const ScriptAggregationSpec& spec, const ts::ScriptMeta& declaration,
                          const AnalysisLimits& limits) {
    const std::string label = label_of(spec);
    if (declaration.kind != ts::ScriptKind::Aggregation) {
        return std::unexpected(refusal(label + " is a " +
                                       std::string(ts::script_kind_name(declaration.kind)) +
                                       " script, not an aggregation script."));
    }
    if (declaration.inputs.size() > limits.max_script_inputs) {
        return std::unexpected(refusal(label + " declares too many inputs."));
    }
    return {};
}

// A binding must name a declared channel input and must not hold a "number" key. The null test
// comes first because the next test follows the pointer. Numeric values belong in spec.arguments.
Refusal check_bindings(const ScriptAggregationSpec& spec, const ts::ScriptMeta& declaration) {
    for (const auto& [name, binding] : spec.inputs) {
        const ts::ScriptInputDecl* input = declaration.input(name);
        if (input == nullptr || !input->is_channel() || binding.contains("number")) {
            return std::unexpected(refusal("Input '" + name + "' of " + label_of(spec) +
                                           " is not a channel input, or is bound to a number."));
        }
    }
    return {};
}

// A name that is not declared and a name declared as a channel input are both refused as unknown,
// since neither has a number declaration.
Refusal check_arguments(const ScriptAggregationSpec& spec, const ts::ScriptMeta& declaration) {
    for (const auto& [name, value] : spec.arguments) {
        const ts::ScriptInputDecl* input = declaration.input(name);
        const ts::NumberInputDecl* number = input != nullptr ? input->number() : nullptr;
        if (number == nullptr) {
            return std::unexpected(
                refusal("Unknown input '" + name + "' of " + label_of(spec) + "."));
        }
        // NaN compares false with both bounds, so the finite test is what refuses it. The bounds
        // are inclusive: with a range of 0 to 10, 10 passes and 10.5 is refused.
        if (!std::isfinite(value) || (number->min && value < *number->min) ||
            (number->max && value > *number->max)) {
            return std::unexpected(
                refusal("Input '" + name + "' is outside its declared numeric range."));
        }
    }
    return {};
}

// Each declared number input: the requested finite value, else its default,
// held inside its bounds.
std::map<std::string, double, std::less<>> effective_script_arguments(
    const ts::ScriptMeta& declaration, const std::map<std::string, double, std::less<>>& given) {
    std::map<std::string, double, std::less<>> effective;
    for (const auto& input : declaration.inputs) {
        const ts::NumberInputDecl* number = input.number();
        if (number == nullptr) {
            continue;
        }
        const auto found = given.find(input.name);
        // The default goes through the bounds as well. With a default of 5, a maximum of 3 and no
        // requested value, the effective value is 3.
        double value = found != given.end() && std::isfinite(found->second) ? found->second
                                                                            : number->default_value;
        if (number->min) {
            value = std::max(value, *number->min);
        }
        if (number->max) {
            value = std::min(value, *number->max);
        }
        effective.emplace(input.name, value);
    }
    return effective;
}

}  // namespace

std::expected<PreparedAggregationScript, ApplicationError> prepare_aggregation_script(
    const ScriptAggregationSpec& spec, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline) {
    if (auto size = check_source_size(spec, limits); !size) {
        return std::unexpected(std::move(size.error()));
    }
    // Parsing and loading use this same budget, and it is stored with the prepared script.
    const ts::ScriptLimits budget = execution_allowance(limits, deadline);
    auto declaration = ts::parse_script_meta_cached(spec.source, spec.modules, budget);
    if (!declaration) {
        return std::unexpected(declaration_refusal(declaration.error()));
    }
    // The three checks all run while the list is built, and the first failure in list order is
    // returned. They come before the load, so a script with mismatched inputs is not loaded.
    for (auto check : {check_declaration(spec, **declaration, limits),
                       check_bindings(spec, **declaration), check_arguments(spec, **declaration)}) {
        if (!check) {
            return std::unexpected(std::move(check.error()));
        }
    }
    // The script receives the arguments as the caller gave them. The effective set, with defaults
    // filled in, is computed separately below for the record.
    auto script = ts::AggregationScript::load(spec.source, spec.modules, spec.arguments, budget,
                                              spec.settings);
    if (!script) {
        return std::unexpected(declaration_refusal(script.error()));
    }
    // Initializers run in the order written. The effective arguments read the declaration, so they
    // must stay ahead of the line that moves it.
    return PreparedAggregationScript{
        .script = std::move(*script),
        .budget = budget,
        .arguments = effective_script_arguments(**declaration, spec.arguments),
        .path = spec.path,
        .declaration = std::move(*declaration),
        .inputs = spec.inputs};
}

// Reports the effective arguments, so defaults the caller did not set are visible too.
Json aggregation_script_provenance(const PreparedAggregationScript& prepared) {
    Json object = Json::object();
    object["script"] = prepared.path ? Json(*prepared.path) : Json(nullptr);
    object["name"] = prepared.declaration->name;
    object["unit_mode"] = prepared.declaration->unit;
    Json arguments = Json::object();
    for (const auto& [name, value] : prepared.arguments) {
        arguments[name] = value;
    }
    object["arguments"] = std::move(arguments);
    // The inputs key is left out when nothing is bound, whereas arguments is written even when
    // empty.
    if (!prepared.inputs.empty()) {
        Json inputs = Json::object();
        for (const auto& [name, binding] : prepared.inputs) {
            inputs[name] = binding;
        }
        object["inputs"] = std::move(inputs);
    }
    return object;
}

}  // namespace kelvanor::analysis
