#pragma once

// A source's complete channel configuration as the worker writes it in a track change's reply
// ("before", "after"), read back when the desktop program restores one of them.

#include <expected>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::worker {

// {assignments: {label: assignment}, source_units: {label: unit}, time_unit: name or null,
// requires_source_units: bool}, no other key, the time unit none when left out, or the four
// values by position: read as the workspace reads a source's configuration, member by member
// in the object's order, where the record holding it is read.
struct RecordedConfigurationValue {
    using Value = telemetry::Configuration;
    static application::ReadResult read(application::Json& value, Value& out,
                                        const application::ReadContext& context);
    static application::Json write(const Value& value);
    static application::SchemaType schema_type();
};

}  // namespace kelvanor::worker
