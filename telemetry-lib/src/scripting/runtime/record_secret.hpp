#pragma once

#include <string>

namespace kelvanor::telemetry::scripting::runtime {

// The part of a record's keys that no script can know: 128 random bits in
// hex digits, made once per state.
std::string record_secret();

}  // namespace kelvanor::telemetry::scripting::runtime
