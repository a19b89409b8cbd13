#pragma once

// Headers, rows and frames of a small live stream: the five mandatory Float
// channels of system "t" and one Int channel "gear".

#include <cstdint>
#include <vector>

#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::telemetry::testing {

inline AklnStreamHeader live_header(std::uint64_t first_sample_id = 0) {
    AklnStreamHeader header;
    header.protocol = supported_protocol();
    header.logical_session_id[0] = 7;
    header.stream_epoch_id[0] = 1;
    header.first_sample_id = first_sample_id;
    header.mandatory_channel_names = MandatoryChannelNames::for_system("t");
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        header.channels.push_back(
            {ChannelName("t", name), CanonicalUnit::None, ChannelType::Float});
    }
    header.channels.push_back({ChannelName("t", "gear"), CanonicalUnit::Count, ChannelType::Int});
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Sample `id` at time id / 10 with distance id and speed `speed`.
inline AklnSampleRow live_row(std::uint64_t id, std::uint32_t revision = 0, double speed = 1.0) {
    AklnSampleRow row;
    row.id = id;
    row.revision = revision;
    row.time = static_cast<double>(id) / 10.0;
    row.values = {speed, 0.0, 47.0, 14.0, static_cast<double>(id), std::int64_t(3)};
    return row;
}

inline AklnFrame frame_of(AklnMessage message, std::uint64_t sequence) {
    return AklnFrame{std::move(message), sequence, 0};
}

inline AklnFrame samples_frame(std::vector<AklnSampleRow> rows, std::uint64_t sequence) {
    return frame_of(AklnSamples{std::move(rows)}, sequence);
}

inline std::vector<std::uint64_t> file_ids(const LiveOuting& outing) {
    return *outing.storage().read()->sample_ids;
}

}  // namespace kelvanor::telemetry::testing
