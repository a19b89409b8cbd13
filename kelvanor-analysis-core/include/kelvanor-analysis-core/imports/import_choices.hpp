#pragma once

// The user's channel choices applied to a source, as an import and a track change's channel
// configuration change both apply them: checked against the source, then the source rebuilt.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

// The source reconfigured; invalid_arguments with the choice's refusal, whose details name the
// missing choices ({status: "requires_configuration", missing}) when some are missing.
std::expected<telemetry::TelemetryFile, application::ApplicationError> apply_import_choices(
    const telemetry::TelemetryFile& file, const telemetry::ImportChoices& choices);

}  // namespace kelvanor::analysis
