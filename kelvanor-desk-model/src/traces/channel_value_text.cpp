/*
 * Picks how many decimals a channel's value is shown with, and builds the text from a value, a
 * decimal count and a unit label. The two public functions don't call each other: the formatter
 * prints whatever count it is handed.
 */
#include "kelvanor-desk-model/traces/channel_value_text.hpp"

#include <fmt/format.h>
#include <cmath>

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;
using telemetry::scripting::MandatoryChannel;

// Values from this magnitude on lose a decimal: they change too fast for two to be read.
constexpr double coarse_from = 3.0;

std::uint16_t by_magnitude(double value) {
    // The sign is ignored, and the test is on the value before rounding: 2.996 prints as 3.00,
    // while 3.0 and -3.0 get one decimal.
    return std::fabs(value) < coarse_from ? 2 : 1;
}

std::uint16_t computed_precision(ComputedChannel channel) {
    return channel == ComputedChannel::DeltaT || channel == ComputedChannel::TimeGain ? 3 : 2;
}

std::uint16_t base_precision(BaseChannel channel, double value) {
    switch (channel) {
        case BaseChannel::Speed:
        case BaseChannel::Heading:
            return by_magnitude(value);
        case BaseChannel::Time:
            return 3;
        case BaseChannel::Latitude:
        case BaseChannel::Longitude:
            return 5;
    }
    return 2;
}

std::uint16_t mandatory_precision(MandatoryChannel channel, double value) {
    switch (channel) {
        case MandatoryChannel::Gear:
        case MandatoryChannel::Rpm:
            return 0;
        case MandatoryChannel::LateralG:
        case MandatoryChannel::LongitudinalG:
        case MandatoryChannel::VerticalG:
        case MandatoryChannel::YawRate:
            return 2;
        default:
            return by_magnitude(value);
    }
}

}  // namespace

std::uint16_t display_precision(const Channel& channel, double value) {
    // Smoothing is stripped first, so a smoothed channel shows as many decimals as the plain one.
    const Channel& inner = channel.unsmoothed();
    if (const auto* computed = inner.computed())
        return computed_precision(*computed);
    if (const auto* base = inner.base())
        return base_precision(*base, value);
    if (const auto* mandatory = inner.mandatory())
        return mandatory_precision(*mandatory, value);
    return by_magnitude(value);
}

std::string format_value_with_unit(double value, std::uint16_t decimals, std::string_view label) {
    std::string text = fmt::format("{:.{}f}", value, decimals);
    // The length is in bytes: a one-byte label such as % sits against the number, a longer one
    // such as km/h gets a space, and an empty one adds nothing.
    if (label.size() > 1)
        text += ' ';
    text += label;
    return text;
}

}  // namespace kelvanor::desk::traces
