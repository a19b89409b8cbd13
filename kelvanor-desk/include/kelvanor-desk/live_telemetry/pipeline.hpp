#pragma once
// The frame pipeline of one live link, and the check of the stream header before any frame is
// trusted. The header the cloud returned with the subscription must decode, be a header, agree
// with the subscription and belong to the device session the user added. Afterwards the
// pipeline parses every raw frame exactly once, off the UI thread, against that header and
// hands the parsed frame on through the publication queue, waking the coordinator. A frame
// that does not parse, or a full publication queue, makes the link reconnect at a checkpoint
// instead of skipping data.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kelvanor-desk/live_telemetry/reception_queue.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_frame_sink.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_link_error.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"

namespace kelvanor::desk::live_telemetry {

// The failure of a live link step, the same record the transport reports.
using live::LiveLinkError;

inline constexpr std::uint32_t live_protocol_version = 3;
inline constexpr const char* invalid_header_message =
    "The publisher returned an invalid telemetry header";
inline constexpr const char* not_a_header_message =
    "The publisher did not return a telemetry header";
inline constexpr const char* header_mismatch_message =
    "The live telemetry header does not match its subscription";
inline constexpr const char* new_session_message =
    "The device started a new session. Add it again to receive that outing.";
inline constexpr const char* invalid_frame_reason =
    "Invalid live telemetry frame; reconnecting at a checkpoint";
inline constexpr const char* publication_full_reason =
    "Live publication queue is full; reconnecting at a checkpoint";

// Standard Base64 with canonical padding and no stray bits; nothing otherwise.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
// A 128-bit id as 36 lower-case hyphenated characters.
std::string uuid_text(const std::array<std::uint8_t, 16>& id);
std::string lower_hex(std::span<const std::uint8_t> bytes);

// The subscription's reply, whose stream fields (the header record in standard Base64 with
// padding, the protocol version, the schema fingerprint and the session and epoch ids) the
// header check reads: the record the transport keeps.
using LiveSubscriptionStream = live::LiveSubscription;

// Every failure is terminal and carries no status.
std::expected<telemetry::AklnStreamHeader, LiveLinkError> validate_live_header(
    const LiveSubscriptionStream& subscription, std::string_view expected_session);

// The wake signal towards the coordinator: one pending signal at most; further offers are
// dropped until the coordinator takes it. Once closed, no wake-up runs any more (closing waits
// for one that is running).
class WakeSignal {
  public:
    // `wake` runs (on the offering thread) for the offer that finds no signal pending.
    explicit WakeSignal(std::function<void()> wake) : wake_(std::move(wake)) {}
    // True when the signal was taken by this offer.
    bool offer();
    // Clears the pending signal; the next offer wakes again.
    bool take();
    bool pending() const { return pending_.load(); }
    void close();

  private:
    std::mutex mutex_;
    std::atomic<bool> pending_{false};
    bool closed_ = false;
    std::function<void()> wake_;
};

class LiveArchive;

class LivePipeline {
  public:
    // With an archive, every parsed frame is offered to it before it goes on.
    LivePipeline(telemetry::AklnStreamHeader header, std::shared_ptr<LiveLinkControl> control,
                 std::shared_ptr<WakeSignal> wake, std::uint64_t link_tag,
                 std::shared_ptr<LiveArchive> archive = nullptr);

    // Parses and publishes one reception item; false when the link must end (its reconnect
    // reason is recorded then).
    bool accept_frame(QueuedFrame item);
    // Takes and accepts frames until the link is cancelled, the reception queue is closed and
    // empty, or a frame ends the link; then offers one more wake signal.
    void run();

  private:
    telemetry::AklnStreamHeader header_;
    std::shared_ptr<LiveLinkControl> control_;
    std::shared_ptr<WakeSignal> wake_;
    std::uint64_t link_tag_ = 0;
    std::shared_ptr<LiveArchive> archive_;
};

// The pipeline on a thread of its own; joined when dropped (after the link's cancellation).
class LivePipelineThread {
  public:
    explicit LivePipelineThread(LivePipeline pipeline);
    ~LivePipelineThread();
    LivePipelineThread(const LivePipelineThread&) = delete;
    LivePipelineThread& operator=(const LivePipelineThread&) = delete;
    void join();

  private:
    std::thread thread_;
};

}  // namespace kelvanor::desk::live_telemetry
