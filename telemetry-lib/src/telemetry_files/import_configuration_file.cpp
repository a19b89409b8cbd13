// The import configuration operations that read a telemetry file.
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// The configuration held by a state; the caller holds its read lock.
Configuration configuration_of(const TelemetryFileState& state) {
    Configuration configuration;
    configuration.assignments = state.labeled_assignments;
    configuration.requires_source_units = state.source_units.has_value();
    if (!state.source_units)
        return configuration;
    configuration.time_unit = state.source_units->time;
    // The source units that the file records for its assigned roles.
    for (const auto& [label, assignment] : state.labeled_assignments) {
        if (assignment.kind == LabeledChannelAssignment::Kind::None)
            continue;
        const auto unit = state.source_units->channels.find(assignment.channel);
        if (unit != state.source_units->channels.end()) {
            configuration.source_units[label] = unit->second;
        }
    }
    return configuration;
}

}  // namespace

Configuration Configuration::of_file(const TelemetryFile& file) {
    const auto guard = file.storage().read();
    return configuration_of(guard.state());
}

ImportSource ImportSource::of_file(const TelemetryFile& file) {
    const auto guard = file.storage().read();
    const TelemetryFileState& state = guard.state();
    ImportSource source;
    source.current = configuration_of(state);
    source.channels.reserve(state.channels->size());
    for (const TelemetryChannel& channel : *state.channels)
        source.channels.push_back(channel.name);
    if (state.source_units)
        source.recorded_units = state.source_units->channels;
    return source;
}

std::expected<Configuration, std::string> ImportChoices::validate(const TelemetryFile& file) const {
    return validate(ImportSource::of_file(file));
}

}  // namespace kelvanor::telemetry
