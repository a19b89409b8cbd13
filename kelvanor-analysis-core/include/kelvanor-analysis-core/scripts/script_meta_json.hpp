#pragma once

// A script's parsed declaration as a validation report carries it: `kind`,
// `name`, `description`, `unit`, `canonical_unit` and every declared input as
// an object (`name`, `description`, `kind`, then the kind's own keys), in the
// stored form of library script declarations.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::analysis {

application::Json script_meta_json(const telemetry::scripting::DeclarationSummary& summary);

// The stored forms of a declared script kind and of one declared input.
application::records::script_library::ScriptKind stored_script_kind(
    telemetry::scripting::ScriptKind kind);
application::records::script_library::ScriptInputDecl stored_script_input(
    const telemetry::scripting::ScriptInputDecl& input);

}  // namespace kelvanor::analysis
