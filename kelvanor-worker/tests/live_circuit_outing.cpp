/*
 * Drives a synthetic outing and feeds it to a worker as a live source, leaving the fixture ready
 * for queries. The constructor sends a `begin` input carrying the stream header, then the samples
 * as accepted fragments encoded against that same header's channels, so header and frames must
 * list channels in one order. `records` counts the fragments sent and afterwards serves as the
 * boundary in each query, together with the context value set at the end of construction.
 */
#include "live_circuit_outing.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::worker::testing {
namespace {

constexpr std::size_t rows_per_frame = 64;  // the most a sample frame holds

telemetry::AklnStreamHeader live_header_of(const telemetry::TelemetryFileState& state) {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 3;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = state.mandatory_channel_names;
    // Each channel is declared as a float because `rows_frame` reads each value with
    // `value_as_float`; the two must change together.
    for (const telemetry::TelemetryChannel& channel : *state.channels) {
        header.channels.push_back({channel.name, channel.unit, telemetry::ChannelType::Float});
    }
    // The fingerprint is computed from the names and channels just filled in, so it has to come
    // after both.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Encodes the samples from `first` up to one frame's worth. With 150 samples and `first` at 128,
// `end` is min(192, 150) = 150, so the last frame holds 22 rows.
std::vector<std::uint8_t> rows_frame(const telemetry::TelemetryFileState& state,
                                     const telemetry::AklnStreamHeader& header, std::uint64_t first,
                                     std::uint64_t sequence) {
    telemetry::AklnSamples samples;
    const std::uint64_t end = std::min<std::uint64_t>(first + rows_per_frame, state.sample_count());
    for (std::uint64_t i = first; i < end; ++i) {
        telemetry::AklnSampleRow row;
        // The id is the sample's index in the whole file, not in the frame: the second frame
        // starts at 64.
        row.id = i;
        row.time = state.time_column()[i];
        for (const telemetry::TelemetryChannel& channel : *state.channels) {
            // A missing value still takes its slot, as an empty sample value, so later values stay
            // aligned with the header's channels.
            const auto value = channel.values.value_as_float(i);
            row.values.push_back(value ? telemetry::AklnSampleValue(*value)
                                       : telemetry::AklnSampleValue());
        }
        samples.rows.push_back(std::move(row));
    }
    auto encoded = telemetry::encode_frame(samples, sequence, &header.channels);
    EXPECT_TRUE(encoded) << encoded.error().text();
    // The expectation above records a failure without stopping, so a failed encoding yields an
    // empty frame here.
    return encoded ? std::move(*encoded) : std::vector<std::uint8_t>();
}

}  // namespace

LiveCircuitOuting::LiveCircuitOuting(std::uint8_t tag, bool finished) {
    telemetry::testing::OutingBuilder builder(spec, 20.0, -30.0);
    builder.drive(5.0, 60.0).drive(70.0, 70.0).drive(65.0, 65.0).drive(20.0, 60.0);
    file = builder.build();
    id.bytes[15] = tag;
    // One copy of the state serves both the header and the frames, so they describe the same
    // channels.
    const telemetry::TelemetryFileState state = file->state_copy();
    const auto header = live_header_of(state);
    worker.value_of("__input", {{"kind", "begin"},
                                {"source", id.to_string()},
                                {"header", telemetry::akln_stream_header_to_json(header)},
                                {"through", 0}});
    for (std::uint64_t first = 0; first < file->sample_count(); first += rows_per_frame) {
        // Counted before use, so ordinals start at 1: 150 samples give frames at 0, 64 and 128
        // with ordinals 1, 2 and 3.
        ++records;
        const auto bytes = rows_frame(state, header, first, records);
        Json fragment = {{"kind", "fragment"},         {"source", id.to_string()},
                         {"ordinal", records},         {"decision", "accepted"},
                         {"native_revision", records}, {"offset", 0},
                         {"total", bytes.size()}};
        fragment["bytes"] = bytes;
        worker.value_of("__input", fragment);
    }
    context_value = {{"track", telemetry::track_to_json_value(*track)}, {"finished", finished}};
}

Json LiveCircuitOuting::query(Json kind) const {
    Json query = {{"source", id.to_string()},
                  {"through", records},
                  {"native_revision", records},
                  {"analysis_context",
                   {{"revision", 1}, {"native_revision", records}, {"value", context_value}}}};
    // Keys in `kind` are merged at the top level and would replace a boundary key of the same
    // name.
    query.update(kind);
    return query;
}

Json LiveCircuitOuting::lap_ids() {
    const Json page = worker.value_of(
        "telemetry", query({{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", false}}));
    Json ids = Json::array();
    for (const Json& lap : page["result"]["laps"]) {
        ids.push_back(lap["id"]);
    }
    return ids;
}

Json LiveCircuitOuting::prepare(const std::string& output, const Json& laps,
                                std::optional<std::uint64_t> confirmed_prefix) {
    Json arguments = {
        {"boundary", query({{"query", "prepare"}})}, {"output", output}, {"laps", laps}};
    // Without a prefix the key is left out altogether rather than sent as null.
    if (confirmed_prefix) {
        arguments["confirmed_prefix"] = *confirmed_prefix;
    }
    return worker.request("__prepare_live_context", arguments);
}

}  // namespace kelvanor::worker::testing
