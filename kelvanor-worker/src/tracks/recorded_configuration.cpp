/*
 * Reads a recorded channel configuration through the workspace document's record and converts it
 * to the telemetry type, while writing goes straight through the telemetry library's JSON. The two
 * forms must agree for a written configuration to be read back.
 */
#include "recorded_configuration.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using SavedConfiguration = application::records::workspace_document::Configuration;

// Copies member by member, so a field added to both types is lost on reading until it is added
// here.
telemetry::Configuration from_saved(SavedConfiguration saved) {
    telemetry::Configuration configuration;
    configuration.assignments = std::move(saved.assignments);
    configuration.source_units = std::move(saved.source_units);
    configuration.time_unit = saved.time_unit;
    configuration.requires_source_units = saved.requires_source_units;
    return configuration;
}

}  // namespace

application::ReadResult RecordedConfigurationValue::read(Json& value, Value& out,
                                                         const application::ReadContext& context) {
    SavedConfiguration saved;
    auto read = application::Record<SavedConfiguration>::read(value, saved, context);
    // The output is assigned only after a complete read; on failure it keeps its earlier value.
    if (read) {
        out = from_saved(std::move(saved));
    }
    return read;
}

Json RecordedConfigurationValue::write(const Value& value) {
    return telemetry::configuration_to_json(value);
}

// The schema is that of the saved record, because that is the type read parses.
application::SchemaType RecordedConfigurationValue::schema_type() {
    return application::Record<SavedConfiguration>::schema_type();
}

}  // namespace kelvanor::worker
