/*
 * Names the run limits and builds the error reported when one is exceeded, with the name as its
 * only detail.
 */
#include "telemetry-lib/scripting/execution/preview_limits.hpp"

namespace kelvanor::telemetry::scripting {

std::string_view run_limit_name(RunLimit limit) {
    switch (limit) {
        case RunLimit::PreviewExecution:
            return "preview execution";
        case RunLimit::NativeInputStorage:
            return "native input storage";
        case RunLimit::NestedScriptInputStorage:
            return "nested script input storage";
        case RunLimit::NativeCalculatedInputStorage:
            return "native calculated input storage";
        case RunLimit::NativeOutputStorage:
            return "native output storage";
    }
    // Reached for a value that no case names, so that the error still carries a text. A new limit
    // needs its own case above, or it would be reported as preview execution.
    return "preview execution";
}

ScriptError run_limit_error(RunLimit limit) {
    // The limit names are static texts, which the error keeps by view.
    return {ScriptErrorKind::LimitExceeded, std::nullopt, {}, 0, 0, run_limit_name(limit)};
}

}  // namespace kelvanor::telemetry::scripting
