/*
 * Builds the receiving side of one link attempt and hands the link a sink for its raw frames. A
 * start validates the reply's header, ends the previous pipeline, prepares the archive, and
 * creates a control shared by the new pipeline, the announcement and the sink. The announcement
 * must reach the live outing's event queue before the sink is returned, so no frame comes in
 * through that sink for a link the outing was never told of.
 */
#include "kelvanor-desk/live_telemetry/live_reception.hpp"

#include <thread>

namespace kelvanor::desk::live_telemetry {
namespace {

// The link control is the link's sink: it queues each raw frame without parsing it.
class ControlSink : public live::LiveFrameSink {
  public:
    explicit ControlSink(std::shared_ptr<LiveLinkControl> control) : control_(std::move(control)) {}
    void admit(std::span<const std::byte> frame,
               std::chrono::steady_clock::time_point arrival) override {
        control_->admit(frame, arrival);
    }
    std::optional<std::string> take_reconnect_reason() override {
        return control_->take_reconnect_reason();
    }

  private:
    std::shared_ptr<LiveLinkControl> control_;
};

}  // namespace

// Tries at least once, even with a wait of zero, then every 5 ms until the deadline passes or the
// queue closes. A refused push hands the event back, which is why it can be moved in again without
// a copy. False means the event was dropped.
bool post_live_event(LiveEvents& events, LiveEvent event, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::optional<LiveEvent> refused = events.try_push(std::move(event));
    while (refused && !events.is_closed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        refused = events.try_push(std::move(*refused));
    }
    return !refused;
}

bool deliver_live_event(LiveEvents& events, LiveEvent event, const CancellationToken& token) {
    std::optional<LiveEvent> refused = events.try_push(std::move(event));
    while (refused && !events.is_closed() && !token.is_cancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        refused = events.try_push(std::move(*refused));
    }
    return !refused;
}

LinkReception::LinkReception(std::string expected_session, std::shared_ptr<LiveEvents> events,
                             std::shared_ptr<WakeSignal> wake)
    : expected_session_(std::move(expected_session)),
      events_(std::move(events)),
      wake_(std::move(wake)) {}

std::expected<void, LiveLinkError> LinkReception::check_header(
    const live::LiveSubscription& reply) {
    auto header = validate_live_header(reply, expected_session_);
    if (!header)
        return std::unexpected(std::move(header.error()));
    return {};
}

std::expected<std::shared_ptr<live::LiveFrameSink>, LiveLinkError> LinkReception::start(
    std::uint64_t attempt, const live::LiveSubscription& reply, const CancellationToken& link) {
    auto header = validate_live_header(reply, expected_session_);
    if (!header)
        return std::unexpected(std::move(header.error()));
    // The previous link's pipeline has ended with its token; it is joined before the next.
    pipeline_.reset();
    // Opened on the first attempt only; later attempts go on with the archive already held.
    if (attempt == 1 && !archive_)
        archive_ = open_live_archive(*header);
    std::optional<LiveArchiveState> archived = start_live_archive(archive_, *header);
    auto control = LiveLinkControl::create(link, header->channels.size());
    pipeline_.emplace(
        LivePipeline(*header, control, wake_, attempt, archived ? archived->archive : nullptr));
    LiveLinkAnnouncement link_announcement{*header, control, link};
    if (archive_)
        link_announcement.source = archive_->source();
    if (archived)
        link_announcement.header_receipt = std::move(archived->header_receipt);
    LiveEvent announcement{.attempt = attempt, .body = std::move(link_announcement)};
    // A busy live outing only delays its link: the announcement waits for room however long
    // the outing takes, and gives up only when the outing is gone or the link is cancelled.
    if (!deliver_live_event(*events_, std::move(announcement), link)) {
        // Read before the clean-up because it picks the error: a closed queue means the outing is
        // gone, otherwise the link was cancelled.
        const bool closed = events_->is_closed();
        // The pipeline thread waits for frames on this token, and the reset below joins that
        // thread, so cancelling afterwards would leave the join waiting.
        link.cancel();
        pipeline_.reset();
        if (closed)
            return std::unexpected(LiveLinkError::make(live_outing_closed_message, true));
        return std::unexpected(LiveLinkError::make(live::live_cancelled_message, false));
    }
    if (wake_)
        wake_->offer();
    return std::make_shared<ControlSink>(std::move(control));
}

// Blocks until the pipeline thread has ended. It does not cancel the link itself, so the token
// must be cancelled, or the pipeline have stopped, for this to return.
void LinkReception::wait_stopped() {
    pipeline_.reset();
}

}  // namespace kelvanor::desk::live_telemetry
