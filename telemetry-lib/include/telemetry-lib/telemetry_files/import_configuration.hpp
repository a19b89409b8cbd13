#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

class TelemetryFile;

// How a labeled channel is named in messages to the user ("Steering Angle",
// "RPM", "Longitudinal G").
std::string_view labeled_channel_label(LabeledChannel channel);

// The import configuration of one telemetry file: which source channel plays
// each labeled role and, for sources whose channels carry no units of their
// own, the units the recorded numbers are in.
struct Configuration {
    // A missing key means the same as None.
    LabeledAssignments assignments;
    // The unit in which the source recorded the channel bound to each role.
    std::map<LabeledChannel, ConcreteUnit> source_units;
    // Unit of the source's time column.
    std::optional<TimeUnit> time_unit;
    // The source supplies no units, so the user must choose them.
    bool requires_source_units = false;

    // The configuration a file has now (read under its read lock).
    static Configuration of_file(const TelemetryFile& file);

    // 64 lower-case hexadecimal digits identifying the content: the SHA-256 of
    // the compact JSON form. Equal configurations give equal fingerprints.
    std::string fingerprint() const;

    friend bool operator==(const Configuration&, const Configuration&) = default;
};

// What validation needs to know of a file, gathered under one read lock.
struct ImportSource {
    Configuration current;
    std::vector<ChannelName> channels;
    // The units the file records for its channels.
    std::map<ChannelName, ConcreteUnit> recorded_units;

    static ImportSource of_file(const TelemetryFile& file);
};

// One user choice: the channel (or none) for a role, and optionally the unit
// the source recorded it in.
struct ImportChoice {
    LabeledChannel label = LabeledChannel::Speed;
    std::optional<ChannelName> channel;
    std::optional<ConcreteUnit> source_unit;
};

// The user's choices for one import.
struct ImportChoices {
    std::vector<ImportChoice> choices;
    std::optional<TimeUnit> time_unit;

    // The configuration the choices ask for, or the one message refusing them.
    std::expected<Configuration, std::string> validate(const TelemetryFile& file) const;
    std::expected<Configuration, std::string> validate(const ImportSource& source) const;
};

// Tells the desktop program which choice is missing.
struct ConfigurationIssue {
    std::string label;  // a labeled channel's label, or "Time"
    std::string field;  // "channel" or "source_unit"

    friend bool operator==(const ConfigurationIssue&, const ConfigurationIssue&) = default;
};

struct ConfigurationError {
    std::string message;
    std::vector<ConfigurationIssue> issues;

    friend bool operator==(const ConfigurationError&, const ConfigurationError&) = default;
};

// Checks a configuration against the requirement flag of the file it is meant
// for (steps that need no file data): issues of missing choices in role order,
// then conflicting units of a channel used for several roles.
std::expected<void, ConfigurationError> check_configuration(const Configuration& configuration,
                                                            bool file_requires_source_units);

// The file reconfigured as asked: the same file when the configuration equals
// its current one, else a new file with the roles bound anew (and, for sources
// whose units the user chooses, values and times re-read in the chosen units).
// The given file never changes.
std::expected<TelemetryFile, ConfigurationError> apply_configuration(
    const Configuration& configuration, const TelemetryFile& file);

// ---- channel-role rules ----

// The units in which the source channel bound to a role may be recorded.
std::span<const ConcreteUnit> allowed_units_for_kind(LabeledChannel label);

// Two source units are the same when their kinds agree and, for every kind but
// Count, Rpm, None and Custom, their sub-units agree.
bool same_source_unit(ConcreteUnit a, ConcreteUnit b);

// True when the role may be recorded in this unit.
bool unit_allowed_for_kind(LabeledChannel label, ConcreteUnit unit);

// The role check: every mandatory role assigned; and, when source units are
// required, a time unit, an allowed unit for every assigned role, and one unit
// for a source channel bound to several roles.
bool configuration_roles_valid(const Configuration& configuration);

// The assignments with every role that has no entry set to None.
LabeledAssignments complete_assignments(const LabeledAssignments& assignments);

}  // namespace kelvanor::telemetry
