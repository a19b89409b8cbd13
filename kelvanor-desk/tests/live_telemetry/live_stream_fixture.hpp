#pragma once
// A live stream written by the test from a telemetry file: its header (every channel as a
// Float channel), a state checkpoint and the samples in frames of at most 64 rows, each frame
// as the publisher's bytes, and when asked the end of the session.

#include <cstdint>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::live_telemetry::test {

struct WrittenStream {
    telemetry::AklnStreamHeader header;
    std::vector<std::vector<std::uint8_t>> frames;  // checkpoint first, then the samples
};

inline telemetry::AklnStreamHeader header_of(const telemetry::TelemetryFileState& state) {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = state.mandatory_channel_names;
    for (const telemetry::TelemetryChannel& channel : *state.channels)
        header.channels.push_back({channel.name, channel.unit, telemetry::ChannelType::Float});
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// With `ended`, a last frame ends the session after the last sample. A publisher that resumes
// its session after a restart numbers its frames on from `first_sequence`.
inline WrittenStream write_stream(const telemetry::TelemetryFile& file, bool ended = false,
                                  std::uint64_t first_sequence = 1) {
    const telemetry::TelemetryFileState state = file.state_copy();
    WrittenStream stream{.header = header_of(state), .frames = {}};
    std::uint64_t sequence = first_sequence;
    stream.frames.push_back(*telemetry::encode_frame(telemetry::AklnStateSnapshot{}, sequence++));
    constexpr std::uint64_t rows_per_frame = 64;
    for (std::uint64_t first = 0; first < state.sample_count(); first += rows_per_frame) {
        telemetry::AklnSamples samples;
        const std::uint64_t end =
            std::min<std::uint64_t>(first + rows_per_frame, state.sample_count());
        for (std::uint64_t i = first; i < end; ++i) {
            telemetry::AklnSampleRow row;
            row.id = i;
            row.time = state.time_column()[i];
            for (const telemetry::TelemetryChannel& channel : *state.channels) {
                const auto value = channel.values.value_as_float(i);
                row.values.push_back(value ? telemetry::AklnSampleValue(*value)
                                           : telemetry::AklnSampleValue());
            }
            samples.rows.push_back(std::move(row));
        }
        stream.frames.push_back(
            *telemetry::encode_frame(std::move(samples), sequence++, &stream.header.channels));
    }
    if (ended)
        stream.frames.push_back(*telemetry::encode_frame(
            telemetry::AklnEnd{.through = state.sample_count() - 1, .scope = 1, .reason = 0},
            sequence++));
    return stream;
}

}  // namespace kelvanor::desk::live_telemetry::test
