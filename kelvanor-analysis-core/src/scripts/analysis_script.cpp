/*
 * Runs an analysis script within the time left of an allowance counted from the caller's start,
 * and turns a script failure into an application error.
 */
#include "kelvanor-analysis-core/scripts/analysis_script.hpp"

#include "kelvanor-analysis-core/scripts/script_query.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

using application::ApplicationError;
using application::ErrorCode;
using telemetry::scripting::ScriptErrorKind;

application::Outcome evaluate_analysis_script(std::string_view source,
                                              const application::Json& input,
                                              std::chrono::steady_clock::time_point start) {
    const auto now = telemetry::execution_clock_tick(std::chrono::steady_clock::now());
    const auto deadline = start + analysis_script_time;
    // Work done before this call counts against the same allowance: with an allowance of 10 s and
    // 4 s already gone, the script gets 6 s. Stopping here when nothing is left keeps the budget
    // passed below greater than zero.
    if (now >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "The telemetry selection exhausted the query time limit; narrow the channels or "
            "range."));
    }
    auto result = run_query_script(source, input, {.time_budget = deadline - now});
    if (result) {
        return std::move(*result);
    }
    const auto& error = result.error();
    ApplicationError failure = ApplicationError::make(error.kind == ScriptErrorKind::LimitExceeded
                                                          ? ErrorCode::limit_exceeded
                                                          : ErrorCode::invalid_arguments,
                                                      error.fmt());
    // A limit failure carries no line even if the error has one, and a compile or runtime error
    // without a line leaves the key out.
    if (error.line &&
        (error.kind == ScriptErrorKind::Compile || error.kind == ScriptErrorKind::Runtime)) {
        failure.details["line"] = *error.line;
    }
    return std::unexpected(std::move(failure));
}

}  // namespace kelvanor::analysis
