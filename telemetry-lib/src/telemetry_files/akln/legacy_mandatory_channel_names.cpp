#include "telemetry-lib/telemetry_files/akln/legacy_mandatory_channel_names.hpp"

namespace kelvanor::telemetry {

MandatoryChannelNames LegacyMandatoryChannelNames::to_current() const {
    MandatoryChannelNames names(speed, heading, latitude, longitude, distance);
    // Optional slots accept any name or none, so these never fail.
    (void)names.set(LabeledChannel::Throttle, throttle);
    (void)names.set(LabeledChannel::Brake, brake);
    (void)names.set(LabeledChannel::SteeringAngle, steering_angle);
    (void)names.set(LabeledChannel::Clutch, clutch);
    (void)names.set(LabeledChannel::Gear, gear);
    return names;
}

}  // namespace kelvanor::telemetry
