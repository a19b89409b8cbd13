#pragma once

namespace kelvanor::telemetry::scripting::runtime {

// Lua source run once per state: (raw globals, host functions) -> shared
// globals, helper table, a function that freezes the shared globals, freeze,
// the __newindex function that marks frozen tables, and the record maker.
extern const char* const kRuntimePrelude;

}  // namespace kelvanor::telemetry::scripting::runtime
