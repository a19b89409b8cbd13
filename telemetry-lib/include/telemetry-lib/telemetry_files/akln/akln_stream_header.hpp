#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry {

// Name and version of the live stream protocol a publisher speaks.
struct ProtocolIdentity {
    std::string name;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;

    friend bool operator==(const ProtocolIdentity&, const ProtocolIdentity&) = default;
};

// This system's own protocol: "kelvanor-akln" 3.1.
ProtocolIdentity supported_protocol();

struct AklnPoint {
    double lat = 0.0;
    double lon = 0.0;

    friend bool operator==(const AklnPoint&, const AklnPoint&) = default;
};

// One channel of a stream's schema; its type fixes the width of its values.
struct AklnChannel {
    ChannelName name;
    CanonicalUnit unit = CanonicalUnit::None;
    ChannelType channel_type = ChannelType::Float;

    friend bool operator==(const AklnChannel&, const AklnChannel&) = default;
};

using AklnMetadata = std::vector<std::pair<std::string, std::string>>;

// The description of a whole stream, the payload of its Header frame.
struct AklnStreamHeader {
    ProtocolIdentity protocol;
    std::array<std::uint8_t, 16> logical_session_id{};
    std::array<std::uint8_t, 16> stream_epoch_id{};
    std::array<std::uint8_t, 32> schema_fingerprint{};
    std::optional<std::string> name;
    std::optional<std::int64_t> start_time_microseconds;
    std::uint64_t first_sample_id = 0;
    MandatoryChannelNames mandatory_channel_names = MandatoryChannelNames::for_system("akln");
    std::optional<AklnPoint> finish_point;
    AklnMetadata metadata;  // written in this order
    bool is_exact = false;
    bool has_video = false;
    std::vector<AklnChannel> channels;

    friend bool operator==(const AklnStreamHeader&, const AklnStreamHeader&) = default;
};

}  // namespace kelvanor::telemetry
