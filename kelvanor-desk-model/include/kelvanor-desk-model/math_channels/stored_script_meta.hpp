#pragma once
// A script's parsed declaration in the stored form the registry keeps under "math-channels"
// (kind, name, description, unit, canonical unit and every declared input), and back. A number
// input's unit is parsed again from its declared text, as the declaration reader does.

#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

application::records::script_library::ScriptMeta stored_script_meta(
    const telemetry::scripting::ScriptMeta& meta);

telemetry::scripting::ScriptMeta script_meta_from_stored(
    const application::records::script_library::ScriptMeta& stored);

}  // namespace kelvanor::desk
