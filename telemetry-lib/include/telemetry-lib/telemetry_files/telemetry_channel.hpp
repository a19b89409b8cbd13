#pragma once

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry {

// One stored channel: its column, its identity and the canonical unit kind of
// its values (None when the values carry no known unit).
struct TelemetryChannel {
    ChannelValues values;
    ChannelName name;
    CanonicalUnit unit = CanonicalUnit::None;

    friend bool operator==(const TelemetryChannel&, const TelemetryChannel&) = default;
};

}  // namespace kelvanor::telemetry
