/*
 * Compares, names and loads an aggregation choice, which holds either a built-in value or a shared
 * script record.
 */
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"

#include <array>
#include <string_view>

namespace kelvanor::telemetry::scripting {
namespace {

// The order must match the numeric values of Aggregation, because name() uses the value as an
// index: 4 gives "Mean". A value past the end gives an empty name.
constexpr std::array<std::string_view, 9> kBuiltinNames = {
    "Current", "First", "Last", "Change", "Mean", "Integral", "Median", "Min", "Max",
};

// When both have a file name the names alone decide, even if the sources differ; otherwise the
// source hashes do.
bool same_script(const ScriptedAggregation& a, const ScriptedAggregation& b) {
    if (a.file_name && b.file_name)
        return **a.file_name == **b.file_name;
    return a.source_hash() == b.source_hash();
}

}  // namespace

bool operator==(const AggregationChoice& a, const AggregationChoice& b) {
    const auto* builtin_a = std::get_if<Aggregation>(&a.value);
    const auto* builtin_b = std::get_if<Aggregation>(&b.value);
    if (builtin_a || builtin_b)
        return builtin_a && builtin_b && *builtin_a == *builtin_b;
    const auto& script_a = std::get<SharedScriptedAggregation>(a.value);
    const auto& script_b = std::get<SharedScriptedAggregation>(b.value);
    // Two null scripts are equal and a null never equals a set one. This has to come before the
    // dereference below.
    if (!script_a || !script_b)
        return script_a == script_b;
    return same_script(*script_a, *script_b);
}

std::string AggregationChoice::name() const {
    if (const auto* builtin = std::get_if<Aggregation>(&value)) {
        auto index = static_cast<std::size_t>(*builtin);
        return index < kBuiltinNames.size() ? std::string(kBuiltinNames[index]) : std::string();
    }
    const auto& script = std::get<SharedScriptedAggregation>(value);
    return script ? *script->name : std::string();
}

std::expected<AggregationScript, ScriptError> prepare_aggregation(const ScriptedAggregation& record,
                                                                  const ScriptLimits& limits) {
    // The record's args, source and settings are dereferenced, so all three must be set.
    AggregationArguments arguments(record.args->begin(), record.args->end());
    return AggregationScript::load(*record.source, record.modules, arguments, limits,
                                   *record.settings);
}

}  // namespace kelvanor::telemetry::scripting
