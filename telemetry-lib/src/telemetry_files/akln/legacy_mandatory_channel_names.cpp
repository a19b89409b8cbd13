/*
 * Carries mandatory channel names between a ten-slot form and the wider MandatoryChannelNames.
 * Narrowing copies ten slots and drops the others; widening fills those ten and leaves the others
 * as the constructor made them.
 */
#include "telemetry-lib/telemetry_files/akln/legacy_mandatory_channel_names.hpp"

namespace kelvanor::telemetry {

LegacyMandatoryChannelNames LegacyMandatoryChannelNames::first_ten_of(
    const MandatoryChannelNames& names) {
    // The five required roles are dereferenced unchecked, so the source must hold a name for each
    // of them. The five optional ones are copied as they stand, empty or not.
    return {.speed = *names.get(LabeledChannel::Speed),
            .heading = *names.get(LabeledChannel::Heading),
            .latitude = *names.get(LabeledChannel::Latitude),
            .longitude = *names.get(LabeledChannel::Longitude),
            .distance = *names.get(LabeledChannel::Distance),
            .throttle = names.get(LabeledChannel::Throttle),
            .brake = names.get(LabeledChannel::Brake),
            .steering_angle = names.get(LabeledChannel::SteeringAngle),
            .clutch = names.get(LabeledChannel::Clutch),
            .gear = names.get(LabeledChannel::Gear)};
}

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
