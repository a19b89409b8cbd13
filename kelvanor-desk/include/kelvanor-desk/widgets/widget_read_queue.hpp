#pragma once
// The way from a widget data read on the service's runtime to the UI thread: a queue of at most
// four read requests that the UI thread's pump serves one at a time, each with a reply slot of
// its own. A requester that stops waiting closes its slot, and the pump then drops its request
// unread; a request that the pump lets go unanswered closes the slot as well, so no requester
// waits for a reply that will never come.

#include <functional>
#include <memory>

#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-desk/widgets/widget_data_operations.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t widget_read_queue_capacity = 4;
inline constexpr std::uint64_t widget_read_retry_after_ms = 250;

using WidgetReplySlot = application::AsyncQueue<WidgetReadReply>;

// The pump's end of one reply slot: answering puts the reply in it, and letting it go closes it.
class WidgetReplySender {
  public:
    explicit WidgetReplySender(std::shared_ptr<WidgetReplySlot> slot) : slot_(std::move(slot)) {}
    ~WidgetReplySender() { slot_->close(); }
    WidgetReplySender(const WidgetReplySender&) = delete;
    WidgetReplySender& operator=(const WidgetReplySender&) = delete;

    // The requester has stopped waiting.
    bool abandoned() const { return slot_->is_closed(); }
    void answer(WidgetReadReply reply) {
        (void)slot_->try_push(reply);  // a closed slot: the requester has gone
    }

  private:
    std::shared_ptr<WidgetReplySlot> slot_;
};

struct QueuedWidgetRead {
    WidgetReadRequest request;
    WidgetReadClock::time_point deadline;
    std::shared_ptr<WidgetReplySender> reply;
};

struct WidgetReadQueue {
    application::AsyncQueue<QueuedWidgetRead> requests{widget_read_queue_capacity};
    // Asks the UI thread's pump to look at the queue; safe from any thread. Set by the pump.
    std::function<void()> wake_pump;
};

// Queues the request, waiting for room until its deadline, and waits for the pump's reply.
// busy "Other widget reads are still queued for a UI step. Retry shortly." when the queue stays
// full, unavailable "The workspace is closed." when it is closed, cancelled "The widget read
// was cancelled." when the request is let go unanswered.
application::Task<WidgetReadReply> request_widget_read_step(std::shared_ptr<WidgetReadQueue> queue,
                                                            WidgetReadRequest request,
                                                            WidgetReadClock::time_point deadline);

}  // namespace kelvanor::desk
