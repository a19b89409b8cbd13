#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

namespace kelvanor::telemetry::scripting {

// The predefined names whose channels are measured against a reference lap,
// in predefined-name order ("delta_t", "time_gain", "lateral_offset"). Built
// once, shared by every thread.
const std::vector<std::string>& reference_lap_channel_names();

// True when one of those names occurs in the text as a whole word
// (byte-exact; no ASCII letter, digit or underscore next to it).
bool mentions_reference_lap_channel(std::string_view text);

using ChannelNameSet = std::unordered_set<ChannelName, ChannelNameHash>;

// Adds to `set` the slot name of every given role that the file leaves
// unassigned (assignment None); a role without an entry, or one whose
// optional slot is empty, adds nothing. Scripts are not offered these names.
void unbound_mandatory_channel_names(const LabeledAssignments& assignments,
                                     const MandatoryChannelNames& names,
                                     std::span<const LabeledChannel> roles, ChannelNameSet& set);

// The five roles every file has, in order.
std::span<const LabeledChannel> mandatory_roles();

}  // namespace kelvanor::telemetry::scripting
