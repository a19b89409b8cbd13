#pragma once

// A script's parsed declaration as a validation report carries it: `kind`,
// `name`, `description`, `unit`, `canonical_unit` and every declared input as
// an object (`name`, `description`, `kind`, then the kind's own keys), in the
// stored form of library script declarations.

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::analysis {

application::Json script_meta_json(const telemetry::scripting::DeclarationSummary& summary);

}  // namespace kelvanor::analysis
