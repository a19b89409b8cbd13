// The whole live road on the loopback: from the publishing device's send of a frame to its
// sample in the live outing on the program's real UI loop. A werift device sends one row of a
// 200-channel stream every 16 ms (60 Hz) to a session attached through the cloud test server;
// each frame's send time comes from the device, on the monotonic clock both sides share. The
// road includes the WebRTC stack, the reception queue, the pipeline thread, the coordinator's
// 16 ms coalescing and one turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_attach.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "live_telemetry/device_peer.hpp"
#include "support/base64_encoding.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::Json;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::RecordedRequest;
using orsolt::api::testing::TestReply;

// The stream is 400 rows at one per 16 ms, about 6.4 s. The frame count also sizes the table of
// send times, ends the wait for samples and sets the number of benchmark iterations, so these
// change together.
constexpr std::size_t channel_count = 200;
constexpr std::size_t frame_count = 400;

// The same header encodes the rows, fills the subscription reply and names the session and epoch
// in the attach call, so the ids and the channel layout agree in all three places.
telemetry::AklnStreamHeader bench_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 9;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("b");
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    // The first five channels take the mandatory names, under the same system "b" the mandatory
    // set is built for. The others are named by index, from "channel 5" to "channel 199".
    for (std::size_t c = 0; c < channel_count; ++c)
        header.channels.push_back(
            {telemetry::ChannelName("b", c < 5 ? mandatory[c] : "channel " + std::to_string(c)),
             telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    // Computed last because it covers the mandatory names and the complete channel list; a channel
    // added after this would not be in the fingerprint.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// The checkpoint, then one row a frame.
std::vector<std::string> bench_frames(const telemetry::AklnStreamHeader& header) {
    std::vector<std::string> frames;
    const auto add = [&](const std::vector<std::uint8_t>& bytes) {
        frames.emplace_back(bytes.begin(), bytes.end());
    };
    // The frame numbers continue from the stream header, which reply_of encodes as 0: the
    // checkpoint is 1, row 0 is 2 and row 399 is 401. In the list the checkpoint has index 0 and
    // row r has index r + 1, which is the index the send times are looked up by later.
    add(*telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 1));
    for (std::uint64_t id = 0; id < frame_count; ++id) {
        telemetry::AklnSampleRow row;
        row.id = id;
        row.time = static_cast<double>(id) / 60.0;
        // Channel 4, the distance, takes the row id and so grows by one a row. The other channels
        // hold half their index in every row, for example 5.0 in channel 10.
        for (std::size_t c = 0; c < channel_count; ++c)
            row.values.emplace_back(c == 4 ? static_cast<double>(id)
                                           : 0.5 * static_cast<double>(c));
        add(*telemetry::encode_frame(telemetry::AklnSamples{{std::move(row)}}, id + 2,
                                     &header.channels));
    }
    return frames;
}

// The reply carries the whole stream header as base64 of its encoded frame, and repeats the
// fingerprint and ids as text taken from the same header. Its id, sub-1, is the one in the paths
// of the server's complete and delete routes.
Json reply_of(const telemetry::AklnStreamHeader& header, const std::string& answer) {
    const auto bytes = *telemetry::encode_frame(header, 0);
    return {
        {"id", "sub-1"},
        {"sdpAnswer", answer},
        {"aklnHeader", encode_base64(bytes)},
        {"protocolVersion", live_protocol_version},
        {"schemaFingerprint", lower_hex(header.schema_fingerprint)},
        {"logicalSessionId", uuid_text(header.logical_session_id)},
        {"epochId", uuid_text(header.stream_epoch_id)},
        {"expiresAt", format_rfc3339(std::chrono::system_clock::now() + std::chrono::hours(1))}};
}

void BM_LiveRoadPeerSendToSampleVisible(benchmark::State& state) {
    platform::testing::NoSessionBus no_session_bus;
    const auto header = bench_header();
    const auto folder = std::filesystem::temp_directory_path() / "kelvanor-live-road-bench";
    std::filesystem::create_directories(folder);
    // The frames are written before the device is created, because its options name this file.
    live::testing::write_frames(folder / "frames.bin", bench_frames(header));
    live::testing::DevicePeer device(
        {.frames = folder / "frames.bin", .mode = "timed", .interval_ms = 16});

    TestReply answered;
    // The reply is built when the request arrives, because the SDP answer depends on the offer in
    // its body. The lambda holds the header and the device by reference; both are declared before
    // the server and so outlive it.
    answered.respond = [&](const RecordedRequest& request) {
        const auto body = Json::parse(request.body, nullptr, false);
        return json_reply(201, reply_of(header, device.answer(body.value("sdpOffer", ""))).dump());
    };
    CloudTestServer server({
        {orsolt::api::testing::token_route,
         {json_reply(200, R"({"access_token":"access-1","refresh_token":"refresh-2",)"
                          R"("token_type":"Bearer","expires_in":3600})")}},
        {"POST /v1/live-telemetry/subscriptions", {answered}},
        {"POST /v1/live-telemetry/subscriptions/sub-1/complete",
         {json_reply(200, R"({"dataChannel":{"name":"telemetry","id":7}})")}},
        {"DELETE /v1/live-telemetry/subscriptions/sub-1", {TestReply{.status = 204}}},
    });
    auto session =
        CloudSession::create({.api_base_url = server.url(),
                              .sign_in_base_url = server.url("auth/"),
                              .client_id = "kelvanor-desktop",
                              .ca_file = orsolt::api::testing::test_certificates().authority});
    // The session is tested first, so the token set is installed only into one that exists. The
    // organization id is the same "team-1" that the attach call passes.
    if (!session ||
        !(*session)->install_token_set((*session)->generation(), {.access_token = "access-1",
                                                                  .refresh_token = "refresh-1",
                                                                  .organization_id = "team-1",
                                                                  .token_type = "Bearer",
                                                                  .expires_in = 3600})) {
        state.SkipWithError("no cloud session");
        return;
    }

    // Declared outside the block so that the measurements outlive the app, which is destroyed
    // where the block ends.
    std::vector<double> latencies_ms;
    {
        // The app runs on the real clock, since the latencies compare its turns with send times
        // from another process.
        kui::App app(
            kui::AppOptions{.headless = true, .manual_clock = false, .background_threads = 1});
        install_interaction_changes(app);
        install_selected_laps(app);
        install_lap_data_updates(app);
        install_live_coordinator(app);
        install_live_health(app);
        install_live_attach(app, {.session = *session,
                                  .peer = {.stun_host = "", .local_addresses = {"127.0.0.1"}}});
        auto outing =
            attach_live_device(app,
                               {.device_id = "device-1",
                                .device_name = "Bench",
                                .telemetry_stream_id = "stream-1",
                                .logical_session_id = uuid_text(header.logical_session_id),
                                .epoch_id = uuid_text(header.stream_epoch_id),
                                .started_at = "",
                                .last_activity_at = ""},
                               "team-1");
        if (!outing) {
            state.SkipWithError(outing.error().c_str());
            return;
        }
        // Reads the count from the outing's storage on each call, so the loop below sees the rows
        // a turn has just applied.
        const auto samples = [&] {
            return outing->read(app).telemetry->storage().read()->sample_count();
        };
        // When each sample became visible: the end of the turn that applied it.
        std::vector<std::chrono::steady_clock::time_point> visible;
        // The stream itself lasts about 6.4 s, so the 60 s limit matters only when rows fail to
        // arrive. The loop then ends with fewer entries, and the rows that did become visible are
        // still measured.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (visible.size() < frame_count && std::chrono::steady_clock::now() < deadline) {
            // The wait is at most 1 ms, so the loop keeps checking the deadline and the sample
            // count even when no work is posted.
            app.foreground().wait_for_work(std::chrono::steady_clock::now() +
                                           std::chrono::milliseconds(1));
            app.foreground().run_ready();
            const auto now = std::chrono::steady_clock::now();
            // One turn can apply several rows, and they share its end time: with 10 entries and 13
            // samples, three equal times are added. Entry i stands for row i, so the rows have to
            // be counted in the order they were sent.
            while (visible.size() < samples())
                visible.push_back(now);
        }
        uninstall_live_attach(app);
        // The device's send times, frame 1 on being the first row.
        std::vector<std::int64_t> sent(frame_count + 1, -1);
        // The records are read after the measured loop, so parsing them adds nothing to the turns.
        // Reading stops once no record comes within 200 ms.
        while (auto record = device.next_record(std::chrono::milliseconds(200))) {
            if (record->contains("frame") && record->contains("at")) {
                const auto frame = record->at("frame").get<std::size_t>();
                // A frame number beyond the table is ignored, and a frame without a record keeps
                // -1, which the loop below takes as having no send time.
                if (frame < sent.size())
                    sent[frame] = std::stoll(record->at("at").get<std::string>());
            }
        }
        for (std::size_t row = 0; row < visible.size(); ++row) {
            if (sent[row + 1] < 0)
                continue;
            // The device gives nanoseconds on the monotonic clock, so the value becomes a
            // steady_clock time point directly. Row 0 is compared with the time of frame 1, row
            // 399 with that of frame 400.
            const auto from =
                std::chrono::steady_clock::time_point(std::chrono::nanoseconds(sent[row + 1]));
            latencies_ms.push_back(
                std::chrono::duration<double, std::milli>(visible[row] - from).count());
        }
    }
    // The app is gone by now, but the server and the device were declared outside the block and
    // still stand while this waits.
    wait_for_overdue_cloud_calls(std::chrono::seconds(10));
    if (latencies_ms.empty()) {
        state.SkipWithError("no sample became visible");
        return;
    }
    // The stream has already been measured; the iterations only hand its latencies to the
    // benchmark, one each and converted to seconds. If fewer than 400 were measured, the index
    // wraps and the first ones are reported again.
    std::size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(latencies_ms[next++ % latencies_ms.size()] / 1000.0);
    }
    // The percentiles are read by position in the sorted list: with 400 latencies the median is
    // entry 200 and the 95th percentile entry 380.
    std::sort(latencies_ms.begin(), latencies_ms.end());
    state.counters["median_latency_ms"] = latencies_ms[latencies_ms.size() / 2];
    state.counters["p95_latency_ms"] = latencies_ms[latencies_ms.size() * 95 / 100];
    state.counters["slowest_latency_ms"] = latencies_ms.back();
    state.counters["samples"] = static_cast<double>(latencies_ms.size());
}
// Manual time makes the benchmark report the latencies passed to SetIterationTime, not the time
// its loop takes.
BENCHMARK(BM_LiveRoadPeerSendToSampleVisible)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(static_cast<benchmark::IterationCount>(frame_count));

}  // namespace
}  // namespace kelvanor::desk::live_telemetry

BENCHMARK_MAIN();
