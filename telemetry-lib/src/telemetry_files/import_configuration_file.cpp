// The import configuration operations that read a telemetry file.
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// The configuration held by a state; the caller holds its read lock.
Configuration configuration_of(const TelemetryFileState& state) {
    Configuration configuration;
    configuration.assignments = state.labeled_assignments;
    // A state that holds source units marks a file whose units must be configured. Without them
    // the time unit and the role units stay empty.
    configuration.requires_source_units = state.source_units.has_value();
    if (!state.source_units)
        return configuration;
    configuration.time_unit = state.source_units->time;
    // The source units that the file records for its assigned roles.
    for (const auto& [label, assignment] : state.labeled_assignments) {
        if (assignment.kind == LabeledChannelAssignment::Kind::None)
            continue;
        // The state keys units by channel and the configuration keys them by role, so two roles on
        // one channel both receive its unit. A channel without a recorded unit leaves its role
        // without an entry, which check_configuration later reports.
        const auto unit = state.source_units->channels.find(assignment.channel);
        if (unit != state.source_units->channels.end()) {
            configuration.source_units[label] = unit->second;
        }
    }
    return configuration;
}

// Equal as configurations: a role without an entry counts as None.
bool same_configuration(const Configuration& a, const Configuration& b) {
    return a.requires_source_units == b.requires_source_units &&
           complete_assignments(a.assignments) == complete_assignments(b.assignments) &&
           a.source_units == b.source_units && a.time_unit == b.time_unit;
}

}  // namespace

Configuration Configuration::of_file(const TelemetryFile& file) {
    const auto guard = file.storage().read();
    return configuration_of(guard.state());
}

// Takes the configuration, the channel list and the recorded units under one guard, so the three
// describe the same state. Everything is copied, and the result can be used after the guard is
// gone.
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

std::expected<TelemetryFile, ConfigurationError> apply_configuration(
    const Configuration& configuration, const TelemetryFile& file) {
    // of_file releases its guard on return, so the rebuild below does not run under a read guard
    // taken here.
    const Configuration current = Configuration::of_file(file);
    if (auto checked = check_configuration(configuration, current.requires_source_units);
        !checked) {
        return std::unexpected(checked.error());
    }
    // Nothing would change, so the given file is returned and the rebuild is skipped.
    if (same_configuration(configuration, current))
        return file;
    // Rebinding needs an entry for every role; a missing one means None.
    LabeledAssignments assignments = complete_assignments(configuration.assignments);
    // Reading time_unit without a test is valid here, because check_configuration refuses a
    // configuration that requires source units and has no time unit.
    auto rebuilt = configuration.requires_source_units
                       ? with_source_units(file, std::move(assignments), configuration.source_units,
                                           *configuration.time_unit)
                       : with_assignments(file, std::move(assignments));
    if (!rebuilt)
        return std::unexpected(ConfigurationError{rebuilt.error().text(), {}});
    return std::move(*rebuilt);
}

}  // namespace kelvanor::telemetry
