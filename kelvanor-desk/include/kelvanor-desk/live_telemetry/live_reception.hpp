#pragma once
// The reception side of one attachment as the transport sees it: the publisher's header is
// checked against the session the user added, and every link gets a link control of its own
// (its reception and publication queues), a frame pipeline on its own thread, and an
// announcement to the connection's controller. The link's frames go straight into the control.
// The attachment's first link opens the stream's archive; every link starts it again with its
// header, and its pipeline offers it the link's frames.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/live_telemetry/controller.hpp"
#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "kelvanor-desk/live_telemetry/pipeline.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_frame_sink.hpp"

namespace kelvanor::desk::live_telemetry {

// The live outing stopped listening: no later link can reach it either.
inline constexpr const char* live_outing_closed_message = "The live outing was closed";

class LinkReception : public live::LiveReception {
  public:
    LinkReception(std::string expected_session, std::shared_ptr<LiveEvents> events,
                  std::shared_ptr<WakeSignal> wake);

    std::expected<void, LiveLinkError> check_header(const live::LiveSubscription& reply) override;
    std::expected<std::shared_ptr<live::LiveFrameSink>, LiveLinkError> start(
        std::uint64_t attempt, const live::LiveSubscription& reply,
        const CancellationToken& link) override;
    void wait_stopped() override;

  private:
    std::string expected_session_;
    std::shared_ptr<LiveEvents> events_;
    std::shared_ptr<WakeSignal> wake_;
    std::optional<LivePipelineThread> pipeline_;
    // Kept across the attachment's links.
    std::shared_ptr<LiveArchive> archive_;
};

// Posts one event, waiting at most `wait` for room; false when it was dropped (no room in
// time, or the queue closed).
bool post_live_event(LiveEvents& events, LiveEvent event, std::chrono::milliseconds wait);
// Posts one event, waiting for room as long as it takes; false when the queue closed or `token`
// was cancelled first.
bool deliver_live_event(LiveEvents& events, LiveEvent event, const CancellationToken& token);

}  // namespace kelvanor::desk::live_telemetry
