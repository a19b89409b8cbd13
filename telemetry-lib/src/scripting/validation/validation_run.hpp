#pragma once

#include <string_view>

#include "telemetry-lib/scripting/validation/script_validation.hpp"

// The state of one validation run that its steps add diagnostics to.
namespace kelvanor::telemetry::scripting::validation_detail {

struct ValidationRun {
    std::string_view source;
    const ValidationOptions& options;
    const CancelFlag& cancel;
    ScriptValidation result;

    bool cancelled() const { return cancel && cancel->load(); }
    void error(ScriptDiagnostic diagnostic) { result.errors.push_back(std::move(diagnostic)); }
    void warning(std::string stage, std::string message) {
        result.warnings.push_back(
            ScriptDiagnostic::from_text(std::move(stage), std::move(message)));
    }
    // An error from a ScriptError whose text gains `suffix`, keeping its line.
    void error_with_suffix(const ScriptError& failure, const std::string& suffix) {
        ScriptDiagnostic diagnostic = ScriptDiagnostic::from_error("callbacks", failure);
        diagnostic.message += suffix;
        error(std::move(diagnostic));
    }
};

void validate_math_or_events(ValidationRun& run, const ScriptMeta& meta);
void validate_aggregation(ValidationRun& run);

}  // namespace kelvanor::telemetry::scripting::validation_detail
