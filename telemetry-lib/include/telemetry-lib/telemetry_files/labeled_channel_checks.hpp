#pragma once

#include <map>
#include <optional>
#include <vector>

#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

// The checks an import's role choices go through: whether the choices are
// complete and consistent, and which recorded channels of an outing remain as
// extra channels.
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

}  // namespace kelvanor::telemetry
