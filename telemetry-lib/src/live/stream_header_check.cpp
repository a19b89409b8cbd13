/*
 * Checks a live stream header and, if it passes, builds one empty column per channel in header
 * order. The checks stop at the first failure, so their order decides which error the caller sees.
 * The rest converts start times between microseconds since 1970 and calendar fields, with division
 * that rounds down so that earlier times work too.
 */
#include "telemetry-lib/live/stream_header_check.hpp"

#include <set>

#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr std::int64_t microseconds_per_second = 1'000'000;
constexpr std::int64_t seconds_per_day = 86'400;
// Days of the years -262143 .. 262142 around 1970, the span a 32-bit year
// field and the civil conversion handle without overflow.
constexpr std::int64_t calendar_day_limit = 95'000'000;

// C++ division rounds toward zero, which would put second -1 on day 0. Rounding down gives -1 /
// 86400 = -1, the day before.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// For a positive b the result lies in 0..b-1: -1 modulo 86400 is 86399, the last second of the
// previous day.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// Name and major version must match, while an older minor version is accepted: if 1.2 were
// supported, 1.0 would pass but 1.3 and 2.0 would not.
std::expected<void, LiveStreamError> check_protocol(const ProtocolIdentity& protocol) {
    const ProtocolIdentity supported = supported_protocol();
    if (protocol.name != supported.name || protocol.major != supported.major ||
        protocol.minor > supported.minor) {
        return std::unexpected(
            LiveStreamError::unsupported_protocol(protocol.name, protocol.major, protocol.minor));
    }
    return {};
}

std::expected<void, LiveStreamError> check_channel_names(const std::vector<AklnChannel>& channels) {
    std::set<ChannelName> seen;
    for (const AklnChannel& channel : channels) {
        if (!seen.insert(channel.name).second) {
            return std::unexpected(LiveStreamError::duplicate_channel(channel.name.to_string()));
        }
    }
    return {};
}

std::expected<void, LiveStreamError> check_mandatory_channels(const AklnStreamHeader& header) {
    const MandatoryChannelNames& names = header.mandatory_channel_names;
    for (const ChannelName* name : {&names.speed(), &names.heading(), &names.latitude(),
                                    &names.longitude(), &names.distance()}) {
        bool found = false;
        for (const AklnChannel& channel : header.channels) {
            // Name and type must both match, so an Int channel with the right name still counts as
            // missing. Names are already known to be unique, so no later channel could match
            // instead.
            if (channel.name == *name && channel.channel_type == ChannelType::Float) {
                found = true;
                break;
            }
        }
        if (!found) {
            return std::unexpected(LiveStreamError::missing_mandatory_channel(name->to_string()));
        }
    }
    return {};
}

}  // namespace

std::expected<std::vector<TelemetryChannel>, LiveStreamError> check_stream_header(
    const AklnStreamHeader& header) {
    if (auto protocol = check_protocol(header.protocol); !protocol) {
        return std::unexpected(protocol.error());
    }
    if (schema_fingerprint(header.mandatory_channel_names, header.channels) !=
        header.schema_fingerprint) {
        return std::unexpected(LiveStreamError::fingerprint_mismatch());
    }
    if (auto names = check_channel_names(header.channels); !names) {
        return std::unexpected(names.error());
    }
    if (auto mandatory = check_mandatory_channels(header); !mandatory) {
        return std::unexpected(mandatory.error());
    }
    std::vector<TelemetryChannel> channels;
    channels.reserve(header.channels.size());
    for (std::size_t i = 0; i < header.channels.size(); ++i) {
        const AklnChannel& channel = header.channels[i];
        if (channel.channel_type == ChannelType::Point) {
            return std::unexpected(LiveStreamError::point_channel(i));
        }
        // Point channels have already returned an error, so this leaves Int as it is and makes the
        // rest Float.
        const ChannelType kind =
            channel.channel_type == ChannelType::Int ? ChannelType::Int : ChannelType::Float;
        channels.push_back({ChannelValues::empty(kind), channel.name, channel.unit});
    }
    return channels;
}

// For -1 microsecond the day is -1, the second of the day 86399 and the nanoseconds 999999000,
// which is the last microsecond of 1969.
std::optional<DateTime> start_time_from_microseconds(std::int64_t microseconds) {
    const std::int64_t seconds = floor_div(microseconds, microseconds_per_second);
    const std::int64_t day = floor_div(seconds, seconds_per_day);
    // A 64-bit count of microseconds reaches about 106 million days either way, so input can
    // exceed the limit and must be refused before the calendar conversion.
    if (day < -calendar_day_limit || day > calendar_day_limit) {
        return std::nullopt;
    }
    DateTime time = civil_from_days(day);
    time.seconds_of_day = static_cast<std::uint32_t>(floor_mod(seconds, seconds_per_day));
    time.nanoseconds =
        static_cast<std::uint32_t>(floor_mod(microseconds, microseconds_per_second) * 1000);
    return time;
}

// Undoes start_time_from_microseconds. Nanoseconds below a full microsecond are dropped, so 1999
// ns counts as 1 microsecond.
std::int64_t microseconds_from_start_time(const DateTime& time) {
    const std::int64_t days = days_from_civil(time.year, time.month, time.day);
    return (days * seconds_per_day + time.seconds_of_day) * microseconds_per_second +
           time.nanoseconds / 1000;
}

}  // namespace kelvanor::telemetry
