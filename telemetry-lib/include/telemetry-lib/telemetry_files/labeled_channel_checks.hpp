#pragma once

#include <map>
#include <optional>
#include <vector>

#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

// The checks an import's role choices go through: whether the choices are
// complete and consistent, which recorded channels the choices offer, and which
// recorded channels of an outing remain as extra channels.
namespace kelvanor::telemetry {

// True when Speed, Heading, Latitude, Longitude and Distance are chosen; and,
// when units are checked, a time unit is chosen, every chosen role has an
// allowed source unit, and a recorded channel chosen for several roles has one
// unit for all of them (the kind alone for Count and Rpm).
bool import_choices_complete(const LabeledAssignments& choices, std::optional<TimeUnit> time_unit,
                             const std::map<LabeledChannel, ConcreteUnit>& source_units,
                             bool check_units);

// The outing's channels in file order, less the channel that its mandatory
// channel names give for every role whose stored choice is None (for an
// optional role, only when a name is given).
std::vector<ChannelCatalogEntry> extra_channels(const TelemetryFile& outing);

// A recorded channel as the role choices offer it.
struct RecordedChannelOption {
    ChannelName name;
    // Whether the channel may play a required role (Speed, Heading, Latitude, Longitude,
    // Distance): those roles read floating-point values only.
    bool required_role = false;
    friend bool operator==(const RecordedChannelOption&, const RecordedChannelOption&) = default;
};

// The file's channels in file order, less its own channel of each required role that its
// stored choices leave None (an empty stand-in, not a recording; no entry counts as None).
std::vector<RecordedChannelOption> recorded_channel_options(const TelemetryFile& file);

}  // namespace kelvanor::telemetry
