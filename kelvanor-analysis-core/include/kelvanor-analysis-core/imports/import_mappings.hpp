#pragma once

// What a file's import configuration says about each of the 15 predefined
// channels, and the unit choices the desktop program offers beside them.

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::analysis {

// {value, label, family}: the unit, its symbol and its kind's name.
application::Json unit_choice(telemetry::ConcreteUnit unit);

// The four time units a source's time column may be in, as unit choices.
application::Json allowed_time_units();

struct ImportMappings {
    // One row per predefined channel, in their fixed order.
    application::Json rows = application::Json::array();
    // What the user still has to choose, {label, requirement} each.
    application::Json missing = application::Json::array();
};

// The rows: the assigned channel and how it was assigned, the value type,
// the source unit the file holds for it (when the label allows it) and the
// units the label allows. A required label without a channel, and an
// assigned one without a source unit in a file that needs them, is missing.
ImportMappings build_import_mappings(const telemetry::TelemetryFile& file);

}  // namespace kelvanor::analysis
