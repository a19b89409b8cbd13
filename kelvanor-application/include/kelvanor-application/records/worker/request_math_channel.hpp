#pragma once

// One math channel that a worker request defines by script for that request
// alone: its name, the script with its modules, and the bindings and settings
// of the script's inputs.

#include <map>
#include <string>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::application::records::worker {

// Closed; the array form takes three to six values, the last three defaulted.
// Written back with all six members.
struct MathSpec {
    std::string name{};
    std::string path{};
    std::string source{};
    ::kelvanor::script_modules::ScriptModules modules{};
    std::map<std::string, script_queries::Binding, std::less<>> overrides{};
    std::map<std::string, ::kelvanor::telemetry::scripting::SettingValue, std::less<>> settings{};
    static const RecordSpec<MathSpec>& spec();
};

using MathSpecs = kinds::List<Record<MathSpec>>;
// The value kind of `overrides`: input name to binding, ordered by name.
using InputBindings = kinds::Map<UntaggedEnum<script_queries::Binding>>;

}  // namespace kelvanor::application::records::worker
