/*
 * Turns a user's import choices into a configured copy of the file, leaving the given file
 * unchanged. Choices are validated against the file first and applied second; either failure
 * becomes an invalid_arguments error.
 */
#include "kelvanor-analysis-core/imports/import_choices.hpp"

namespace kelvanor::analysis {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

std::expected<telemetry::TelemetryFile, ApplicationError> apply_import_choices(
    const telemetry::TelemetryFile& file, const telemetry::ImportChoices& choices) {
    auto configuration = choices.validate(file);
    if (!configuration) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, configuration.error()));
    }
    auto applied = telemetry::apply_configuration(*configuration, file);
    if (!applied) {
        ApplicationError error =
            ApplicationError::make(ErrorCode::invalid_arguments, applied.error().message);
        // Only a failure that lists issues gets these details. configured_source looks for the
        // "missing" key to decide whether to point at the inspection tool, so the key must stay in
        // step with it.
        if (!applied.error().issues.empty()) {
            Json missing = Json::array();
            for (const auto& issue : applied.error().issues) {
                missing.push_back({{"label", issue.label}, {"requirement", issue.field}});
            }
            error.details["status"] = "requires_configuration";
            error.details["missing"] = std::move(missing);
        }
        return std::unexpected(std::move(error));
    }
    return std::move(*applied);
}

}  // namespace kelvanor::analysis
