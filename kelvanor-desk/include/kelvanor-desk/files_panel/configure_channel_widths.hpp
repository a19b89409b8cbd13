#pragma once
// The widths the configure channels dialog gives its unit and channel columns: the widest label
// either column may have to show (the units that can display each offered kind of quantity, and
// the assigned channels' "system / name" labels), never below a start width.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::desk {

// The width of a label in typography role T1 at the window's size.
using LabelWidth = std::function<double(std::string_view label)>;

double widest_unit_label(double start_width, std::span<const telemetry::CanonicalUnit> kinds,
                         const LabelWidth& measure);

// Channel assignments by key: the assigned channel's system and name, or none.
using ChannelAssignments =
    std::map<std::string, std::optional<std::pair<std::string, std::string>>>;

double widest_mapped_channel_label(double start_width, const ChannelAssignments& assignments,
                                   const LabelWidth& measure);

}  // namespace kelvanor::desk
