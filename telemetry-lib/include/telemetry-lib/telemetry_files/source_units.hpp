#pragma once

#include <map>
#include <optional>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// The units in which a source recorded its time column and its channels, kept
// when the values were converted to canonical units on import.
struct SourceUnits {
    std::optional<TimeUnit> time;
    std::map<ChannelName, ConcreteUnit> channels;

    friend bool operator==(const SourceUnits&, const SourceUnits&) = default;
};

}  // namespace kelvanor::telemetry
