#pragma once

#include <chrono>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

// The analysis engine's script evaluation: a script query over an input value
// within 10 s of execution time counted from `start`, 128 MiB of script
// memory and the standard data limits.
namespace kelvanor::analysis {

inline constexpr std::chrono::seconds analysis_script_time{10};

// Limits (time, memory, source size) are limit_exceeded; every other failure
// is invalid_arguments with the script error's text and, where the error has
// one, the detail `line`. No time left at the start is limit_exceeded before
// the script runs.
application::Outcome evaluate_analysis_script(std::string_view source,
                                              const application::Json& input,
                                              std::chrono::steady_clock::time_point start);

}  // namespace kelvanor::analysis
