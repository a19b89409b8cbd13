#pragma once

// A script's declared inputs against the arguments a run is given.

#include <algorithm>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::analysis {

// Whether an argument table's entry gives its input a value: a JSON entry
// that is null leaves the input as unbound as a missing one; every other kind
// of entry is a value.
inline bool supplies_value(const application::Json& entry) {
    return !entry.is_null();
}
template <typename Entry>
bool supplies_value(const Entry&) {
    return true;
}

// Removes, in place and keeping the order of the rest, every input whose name
// the table holds with a value. Inputs missing from the table, or held there
// without a value, stay.
template <typename Table>
void retain_unbound(std::vector<telemetry::scripting::ScriptInputDecl>& inputs,
                    const Table& table) {
    std::erase_if(inputs, [&](const telemetry::scripting::ScriptInputDecl& input) {
        const auto found = table.find(input.name);
        return found != table.end() && supplies_value(found->second);
    });
}

// Each declared channel input resolved against the arguments and the outing,
// in declaration order: the bound channel, else the declared default, each
// judged as the run will read it (an unresolved input carries its reason).
// `reference_available` says whether the run has a reference lap; callers
// without a run context pass false. Number inputs are not resolved here.
std::vector<telemetry::scripting::ResolvedChannelInput> resolve_declared_inputs(
    const telemetry::scripting::ScriptMeta& declaration,
    const telemetry::scripting::ScriptArgs& arguments,
    const telemetry::scripting::OutingView& outing, bool reference_available);

}  // namespace kelvanor::analysis
