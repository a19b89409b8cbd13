#include "kelvanor-desk/widgets/widget_read_queue.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::PushResult;
using application::Task;

// How often a requester that found the queue full looks for room again.
constexpr std::chrono::milliseconds room_poll{5};

std::unexpected<ApplicationError> refusal(ErrorCode code, std::string_view message) {
    return std::unexpected(ApplicationError::make(code, message));
}

// Closes the requester's slot whenever its task ends, also when the task is dropped mid-wait:
// the pump then knows nobody listens any more.
struct ClosesSlot {
    std::shared_ptr<WidgetReplySlot> slot;
    ~ClosesSlot() { slot->close(); }
};

Task<std::expected<void, ApplicationError>> queue_request(WidgetReadQueue& queue,
                                                          QueuedWidgetRead queued) {
    while (true) {
        switch (queue.requests.try_push(queued)) {
            case PushResult::pushed:
                co_return std::expected<void, ApplicationError>{};
            case PushResult::closed:
                co_return refusal(ErrorCode::unavailable, "The workspace is closed.");
            case PushResult::full:
                break;
        }
        const auto now = WidgetReadClock::now();
        if (now >= queued.deadline) {
            ApplicationError busy = ApplicationError::make(
                ErrorCode::busy,
                "Other widget reads are still queued for a UI step. Retry shortly.");
            busy.retry_after_ms = widget_read_retry_after_ms;
            co_return std::unexpected(std::move(busy));
        }
        const auto wait = std::min<WidgetReadClock::duration>(room_poll, queued.deadline - now);
        if (!co_await application::sleep_for(wait))
            co_return refusal(ErrorCode::cancelled, "The widget read was cancelled.");
    }
}

}  // namespace

Task<WidgetReadReply> request_widget_read_step(std::shared_ptr<WidgetReadQueue> queue,
                                               WidgetReadRequest request,
                                               WidgetReadClock::time_point deadline) {
    const ClosesSlot slot{std::make_shared<WidgetReplySlot>(1)};
    QueuedWidgetRead queued{.request = request,
                            .deadline = deadline,
                            .reply = std::make_shared<WidgetReplySender>(slot.slot)};
    // The task is made apart from the await: GCC 12 destroys a call's argument temporaries
    // twice when the call stands inside a co_await.
    Task<std::expected<void, ApplicationError>> queueing = queue_request(*queue, std::move(queued));
    auto queued_now = co_await std::move(queueing);
    if (!queued_now)
        co_return std::unexpected(std::move(queued_now.error()));
    if (queue->wake_pump)
        queue->wake_pump();
    auto popped = co_await slot.slot->pop(WidgetReadClock::time_point::max());
    if (!popped.item)
        co_return refusal(ErrorCode::cancelled, "The widget read was cancelled.");
    co_return std::move(*popped.item);
}

}  // namespace kelvanor::desk
