#pragma once

#include <optional>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

namespace kelvanor::telemetry {

// The older form of the per-source role names, found in the legacy header of
// akln recordings: the five required roles and the first five optional ones.
// It has no rpm, acceleration or yaw rate slots.
struct LegacyMandatoryChannelNames {
    ChannelName speed;
    ChannelName heading;
    ChannelName latitude;
    ChannelName longitude;
    ChannelName distance;
    std::optional<ChannelName> throttle;
    std::optional<ChannelName> brake;
    std::optional<ChannelName> steering_angle;
    std::optional<ChannelName> clutch;
    std::optional<ChannelName> gear;

    // The ten names the older form shares with the current one; the five
    // newer slots are left out.
    static LegacyMandatoryChannelNames first_ten_of(const MandatoryChannelNames& names);

    // The current form: the same ten names, the five newer slots empty.
    MandatoryChannelNames to_current() const;

    friend bool operator==(const LegacyMandatoryChannelNames&,
                           const LegacyMandatoryChannelNames&) = default;
};

}  // namespace kelvanor::telemetry
