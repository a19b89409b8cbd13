// How long a frame takes from the publishing device's send to the live link's frame handler,
// over the real WebRTC stack on the loopback: a werift device sends 2 KB frames at 60 Hz (a
// 200-channel stream) stamped with its send time on the monotonic clock.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

#include "kelvanor-desk/live_telemetry/transport/peer_connection.hpp"
#include "live_telemetry/device_peer.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kelvanor::desk::live;

// Passes latencies from the channel's message handler to the benchmark loop, in order of arrival.
// The mutex guards the queue, and the handler signals after each push.
struct Latencies {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<double> seconds;
};

void frame_latency(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "kelvanor-live-bench";
    std::filesystem::create_directories(folder);
    // At 16 ms a frame, 4,000 frames last 64 s, well beyond the 9.6 s that 600 iterations take up.
    testing::write_frames(folder / "frames.bin",
                          std::vector<std::string>(4000, std::string(2048, '\x5a')));
    testing::DevicePeer device(
        {.frames = folder / "frames.bin", .mode = "stamped", .interval_ms = 16});
    auto peer = create_peer_connection({.ice_server_urls = {}, .local_addresses = {"127.0.0.1"}});
    if (!peer) {
        state.SkipWithError(peer.error().c_str());
        return;
    }
    std::mutex state_mutex;
    std::condition_variable state_changed;
    bool connected = false;
    (*peer)->on_state_change([&](PeerState changed) {
        std::lock_guard lock(state_mutex);
        // Once set, the flag stays set, so a later state change cannot hide that the connection
        // was made.
        connected = connected || changed == PeerState::connected;
        state_changed.notify_all();
    });
    auto offer = (*peer)->create_offer();
    (void)(*peer)->set_local_description(*offer);
    (*peer)->wait_gathering_complete(10s, CancellationToken());
    // The local description is read again after the wait for gathering, so the text sent to the
    // device can include the candidates found since the offer was created.
    const std::string answer = device.answer(*(*peer)->local_description());
    if (answer.empty() || !(*peer)->set_remote_description(answer)) {
        state.SkipWithError("no answer from the device");
        return;
    }
    {
        std::unique_lock lock(state_mutex);
        // The predicate is checked under the lock before waiting, so a connection made earlier is
        // not missed.
        if (!state_changed.wait_for(lock, 20s, [&] { return connected; })) {
            state.SkipWithError("not connected");
            return;
        }
    }
    auto channel = (*peer)->create_data_channel({.label = "telemetry", .id = 7});
    Latencies latencies;
    (*channel)->on_message([&](std::span<const std::byte> payload, bool) {
        // The arrival time is taken before anything else, so waiting for the lock does not count
        // as latency.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::uint64_t sent = 0;
        // The send time is the first eight bytes of the frame, in nanoseconds; a payload must be
        // at least that long.
        std::memcpy(&sent, payload.data(), sizeof sent);
        const double seconds =
            std::chrono::duration<double>(now - std::chrono::nanoseconds(sent)).count();
        {
            std::lock_guard lock(latencies.mutex);
            latencies.seconds.push_back(seconds);
        }
        latencies.arrived.notify_all();
    });
    (void)(*channel)->send_text("ack");
    for (auto _ : state) {
        std::unique_lock lock(latencies.mutex);
        // Latencies already queued are taken without waiting. At 16 ms a frame, 5 s without one
        // means that some 300 frames are absent.
        if (!latencies.arrived.wait_for(lock, 5s, [&] { return !latencies.seconds.empty(); })) {
            state.SkipWithError("the device stopped sending");
            break;
        }
        state.SetIterationTime(latencies.seconds.front());
        latencies.seconds.pop_front();
    }
    (void)(*peer)->close();
}
// Each of the three repetitions runs the function again, with a new device and connection, and
// only the aggregates over them are printed.
BENCHMARK(frame_latency)
    ->UseManualTime()
    ->Iterations(600)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
