/*
 * Turns script errors into application errors, with the line number added as a detail when the
 * error's kind carries one.
 */
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"

namespace kelvanor::analysis {

using telemetry::scripting::ScriptErrorKind;

std::optional<std::uint32_t> script_error_line(const telemetry::scripting::ScriptError& error) {
    // Other kinds yield no line even if the field is filled, so declaration_refusal then leaves
    // out the "line" detail.
    if (error.kind == ScriptErrorKind::Compile || error.kind == ScriptErrorKind::Runtime) {
        return error.line;
    }
    return std::nullopt;
}

application::ApplicationError declaration_refusal(const telemetry::scripting::ScriptError& error) {
    auto refusal =
        application::ApplicationError::make(application::ErrorCode::invalid_arguments, error.fmt());
    if (const auto line = script_error_line(error)) {
        refusal.details["line"] = *line;
    }
    return refusal;
}

}  // namespace kelvanor::analysis
