#pragma once

#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::analysis {

// The line a compile or runtime error names; nothing for other errors.
std::optional<std::uint32_t> script_error_line(const telemetry::scripting::ScriptError& error);

// A script whose declaration cannot be read: invalid_arguments with the
// error's text and, where it names one, the detail `line`.
application::ApplicationError declaration_refusal(const telemetry::scripting::ScriptError& error);

}  // namespace kelvanor::analysis
