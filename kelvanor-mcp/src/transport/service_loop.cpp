#include "kelvanor-mcp/transport/service_loop.hpp"

#include <array>
#include <asio/this_coro.hpp>

namespace kelvanor::mcp {
namespace {

constexpr std::string_view subscription_key = "io.modelcontextprotocol/subscriptionId";

constexpr std::array all_sources = {0, 1, 2, 3};

// Moves `_meta` out of the request's params: the handler sees it only in its context.
Json take_meta(McpMessage& message) {
    auto params = message.body.find("params");
    if (params == message.body.end() || !params->is_object()) {
        return Json::object();
    }
    auto meta = params->find("_meta");
    if (meta == params->end()) {
        return Json::object();
    }
    Json taken = meta->is_object() ? std::move(*meta) : Json::object();
    params->erase("_meta");
    return taken;
}

using Clock = std::chrono::steady_clock;

McpMessage answer_of(const RequestId& id, std::expected<Json, McpError> outcome) {
    if (outcome) {
        return make_result(id, std::move(*outcome));
    }
    return make_error(id, outcome.error().code, outcome.error().message, outcome.error().data);
}

}  // namespace

std::shared_ptr<ServiceLoop> ServiceLoop::create(std::shared_ptr<BoundedTransport> transport,
                                                 std::shared_ptr<RequestHandler> handler,
                                                 std::shared_ptr<PeerHandle> peer,
                                                 std::shared_ptr<CancelSignal> owner_cancel,
                                                 McpRuntime& runtime) {
    auto loop = std::shared_ptr<ServiceLoop>(new ServiceLoop());
    loop->runtime_ = &runtime;
    loop->transport_ = std::move(transport);
    loop->handler_ = std::move(handler);
    loop->peer_ = std::move(peer);
    loop->loop_cancel_ = owner_cancel ? owner_cancel->child() : CancelSignal::make();
    std::weak_ptr<ServiceLoop> weak = loop;
    loop->cancel_registration_ = loop->loop_cancel_->on_fire([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->cancelled_ = true;
            self->changed_.notify_all();  // a leaf lock: never taken the other way round
        }
    });
    loop->peer_->set_server_message_listener([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            ++self->server_messages_waiting_;
            self->changed_.notify_all();
        }
    });
    return loop;
}

void ServiceLoop::incoming(McpMessage message) {
    std::unique_lock lock(mutex_);
    if (!running_) {
        return;
    }
    // A request with nothing queued or in hand before it gets its task here,
    // on the reading thread: the loop would only hand it on, a thread switch
    // later. The handler never runs here, so the next message is read at once.
    // Behind a message the loop has taken, it waits its turn: a cancellation
    // being handled must fire the signal of the request it names, not that of
    // a new request reusing the freed id.
    if (message.kind == MessageKind::request && input_.empty() && !handling_) {
        lock.unlock();
        handle_request(std::move(message));
        return;
    }
    input_.push_back(Incoming{std::move(message)});
    // Woken after the unlock, the loop finds the lock free at once.
    lock.unlock();
    changed_.notify_all();
}

void ServiceLoop::input_ended() {
    std::lock_guard lock(mutex_);
    input_ended_ = true;
    changed_.notify_all();
}

// ---------------------------------------------------------------------------
// Choosing the next event
// ---------------------------------------------------------------------------

bool ServiceLoop::source_ready(Source source) const {
    switch (source) {
        case Source::input:
            return !input_.empty() || input_ended_;
        case Source::server_messages:
            return server_messages_waiting_ > 0;
        case Source::server_sends:
            return !server_sends_done_.empty();
        case Source::cancel:
            return cancelled_;
    }
    return false;
}

// Called with mutex_ held, for a ready source.
ServiceLoop::Event ServiceLoop::take(Source source) {
    Event event{.source = source};
    switch (source) {
        case Source::input:
            if (!input_.empty()) {
                event.incoming = std::move(input_.front());
                input_.pop_front();
                handling_ = true;
            }
            break;
        case Source::server_messages:
            --server_messages_waiting_;
            break;
        case Source::server_sends:
            event.send_done = std::move(server_sends_done_.front());
            server_sends_done_.pop_front();
            break;
        case Source::cancel:
            break;
    }
    return event;
}

Task<ServiceLoop::Event> ServiceLoop::next_event() {
    while (true) {
        // Read before the look, so a change in between still wakes the wait.
        const auto seen = changed_.generation();
        {
            std::lock_guard lock(mutex_);
            // A rotating order from a random start, so no source starves the others.
            const auto start = static_cast<std::size_t>(random_() % all_sources.size());
            for (std::size_t step = 0; step < all_sources.size(); ++step) {
                const auto source =
                    static_cast<Source>(all_sources[(start + step) % all_sources.size()]);
                if (source_ready(source)) {
                    co_return take(source);
                }
            }
        }
        (void)co_await changed_.wait(seen, Clock::time_point::max());
    }
}

Task<bool> ServiceLoop::wait_until(Clock::time_point deadline, std::function<bool()> ready) {
    while (true) {
        const auto seen = changed_.generation();
        {
            std::lock_guard lock(mutex_);
            if (ready()) {
                co_return true;
            }
        }
        if (Clock::now() >= deadline) {
            co_return false;
        }
        (void)co_await changed_.wait(seen, deadline);
    }
}

Task<EndReason> ServiceLoop::run() {
    EndReason reason = EndReason::InputClosed;
    bool ended = false;
    while (!ended) {
        Event event = co_await next_event();
        switch (event.source) {
            case Source::input:
                if (!event.incoming) {
                    reason = EndReason::InputClosed;
                    ended = true;
                } else {
                    handle_incoming(std::move(*event.incoming));
                    std::lock_guard lock(mutex_);
                    handling_ = false;
                }
                break;
            case Source::cancel:
                reason = EndReason::Cancelled;
                ended = true;
                break;
            case Source::server_sends:
                if (event.send_done.unsent_request) {
                    // Its requester has the transport's error: no answer is awaited.
                    pending_server_requests_.erase(*event.send_done.unsent_request);
                }
                if (event.send_done.abnormal) {
                    reason = EndReason::SendTaskFailed;
                    ended = true;
                }
                break;
            case Source::server_messages:
                if (auto message = peer_->server_messages().try_pop()) {
                    handle_server_message(std::move(*message));
                }
                break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        input_.clear();
    }
    if (reason != EndReason::SendTaskFailed) {
        const auto limit =
            reason == EndReason::Cancelled ? cancel_drain_limit : input_end_drain_limit;
        co_await drain(Clock::now() + limit);
    }
    // A close that times out is not reported further: the loop ends all the same.
    std::function<std::expected<void, TransportError>()> close = [this] {
        return transport_->close();
    };
    (void)co_await runtime_->blocking().run(std::move(close));
    peer_->server_messages().close();
    {
        std::lock_guard lock(mutex_);
        reading_responses_ = false;
        responses_.clear();
        changed_.notify_all();
    }
    for (auto& [id, slot] : pending_server_requests_) {
        slot->fulfil(PeerReply{PeerReply::Kind::transport_error, Json(), "MCP connection closed"});
    }
    co_return reason;
}

// ---------------------------------------------------------------------------
// Client messages
// ---------------------------------------------------------------------------

void ServiceLoop::handle_incoming(Incoming incoming) {
    switch (incoming.message.kind) {
        case MessageKind::request:
            handle_request(std::move(incoming.message));
            break;
        case MessageKind::notification:
            handle_notification(std::move(incoming.message));
            break;
        case MessageKind::response:
        case MessageKind::error:
            handle_peer_answer(incoming.message);
            break;
    }
}

void ServiceLoop::handle_request(McpMessage request) {
    const RequestId id = *request.id;
    auto signal = loop_cancel_->child();
    {
        std::lock_guard lock(cancellations_mutex_);
        request_cancellations_[id] = signal;  // an entry under the same id is replaced, not fired
    }
    RequestContext context{id, signal->child(), peer_, take_meta(request)};
    {
        std::lock_guard lock(mutex_);
        ++request_tasks_;
    }
    runtime_->spawn(request_task(shared_from_this(), std::move(request), std::move(context)));
}

// A task of its own: the handler awaits what it waits for, so a request that
// waits on the desktop program or the client holds no thread.
Task<void> ServiceLoop::request_task(std::shared_ptr<ServiceLoop> self, McpMessage request,
                                     RequestContext context) {
    HandlerAnswer answer;
    try {
        answer = co_await self->handler_->handle_request(request, context);
    } catch (const std::exception& failure) {
        // A fault of the handler answers its request rather than leaving it open.
        answer = std::unexpected(McpError{internal_error_code, failure.what(), std::nullopt});
    }
    // Named before it is awaited: g++ 12 mishandles temporaries of a
    // conditional expression inside an awaiting expression.
    std::optional<McpMessage> message;
    if (answer) {
        message = answer_of(context.id, std::move(*answer));
    }
    co_await self->finish_request_task(std::move(message));
}

Task<void> ServiceLoop::finish_request_task(std::optional<McpMessage> answer) {
    if (answer) {
        co_await answer_request(std::move(*answer));
    }
    end_request_task();
}

void ServiceLoop::end_request_task() {
    std::lock_guard lock(mutex_);
    --request_tasks_;
    wake_drain_locked();
}

Task<std::expected<void, TransportError>> ServiceLoop::write(const McpMessage& message) {
    std::function<std::expected<void, TransportError>()> send = [this, &message] {
        return transport_->send_message(message);
    };
    co_return co_await runtime_->blocking().run(std::move(send));
}

// While the loop runs, the task that made an answer also writes it (a task of
// its own, never the loop), after the same check the loop would make: an
// answer whose request was cancelled is dropped. Once the loop winds down,
// answers go through the response queue to the drain.
Task<void> ServiceLoop::answer_request(McpMessage answer) {
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        running = running_;
        if (running) {
            ++response_sends_;
        }
    }
    if (!running) {
        std::function<bool()> room = [this] {
            return responses_.size() < response_queue_capacity || !reading_responses_;
        };
        (void)co_await wait_until(Clock::time_point::max(), std::move(room));
        std::lock_guard lock(mutex_);
        if (reading_responses_ && responses_.size() < response_queue_capacity) {
            responses_.push_back(std::move(answer));
            changed_.notify_all();
        }
        co_return;
    }
    // Declared apart from the test: g++ 12 mishandles a condition variable that
    // lives across a suspension.
    std::optional<McpMessage> to_write = take_answer_to_write(std::move(answer));
    if (to_write) {
        // A failed write has closed the transport, which ends the input.
        (void)co_await write(*to_write);
    }
    std::lock_guard lock(mutex_);
    --response_sends_;
    wake_drain_locked();
}

// Only the winding down waits for running tasks: while the loop runs, waking
// it for them would cost a thread switch per answer for nothing.
void ServiceLoop::wake_drain_locked() {
    if (!running_) {
        changed_.notify_all();
    }
}

void ServiceLoop::handle_notification(McpMessage notification) {
    const auto& params = notification.params();
    if (notification.method() == "notifications/cancelled") {
        if (auto id = RequestId::from_json(params.value("requestId", Json()))) {
            if (auto signal = take_cancellation(*id)) {
                signal->fire();
            }
        }
    }
    const auto meta = params.find("_meta");
    if (meta != params.end() && meta->is_object() && meta->contains(subscription_key)) {
        if (auto subscription = peer_->find_subscription((*meta)[std::string(subscription_key)])) {
            deliver_to_subscription(subscription, std::move(notification));
            return;
        }
    }
    if (notification.method() == "notifications/progress") {
        if (auto token = RequestId::from_json(params.value("progressToken", Json()))) {
            if (auto watcher = peer_->find_watcher(*token)) {
                watcher->signal();
            }
        }
    }
    Json meta_value = meta != params.end() && meta->is_object() ? *meta : Json::object();
    NotificationContext context{peer_, std::move(meta_value)};
    runtime_->spawn(
        notification_task(shared_from_this(), std::move(notification), std::move(context)));
}

// A task of its own: the loop does not wait for the handler, whose outcome is
// not used. Spawned from the loop's thread, a task starts on it, so it moves
// off first.
Task<void> ServiceLoop::notification_task(std::shared_ptr<ServiceLoop> self,
                                          McpMessage notification, NotificationContext context) {
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
    self->handler_->handle_notification(notification, context);
}

void ServiceLoop::deliver_to_subscription(const std::shared_ptr<Subscription>& subscription,
                                          McpMessage notification) {
    const auto pushed = subscription->notifications->try_push(std::move(notification));
    if (pushed == BoundedQueue<McpMessage>::Push::pushed) {
        return;
    }
    const char* reason = pushed == BoundedQueue<McpMessage>::Push::full
                             ? "subscription notification buffer full"
                             : "subscription notification receiver closed";
    peer_->close_subscription(subscription);
    Json params{{"requestId", *subscription->id}, {"reason", reason}};
    ServerMessage cancel{make_notification("notifications/cancelled", std::move(params)),
                         std::make_shared<ReplySlot>()};
    if (peer_->server_messages().try_push(std::move(cancel)) ==
        BoundedQueue<ServerMessage>::Push::pushed) {
        std::lock_guard lock(mutex_);
        ++server_messages_waiting_;
    }
}

void ServiceLoop::handle_peer_answer(const McpMessage& answer) {
    if (!answer.id) {
        return;  // an error without an id answers nothing
    }
    auto found = pending_server_requests_.find(*answer.id);
    if (found == pending_server_requests_.end()) {
        return;
    }
    auto slot = found->second;
    pending_server_requests_.erase(found);
    if (answer.kind == MessageKind::response) {
        slot->fulfil(PeerReply{PeerReply::Kind::result, answer.body["result"], {}});
    } else {
        slot->fulfil(PeerReply{PeerReply::Kind::error, answer.body["error"], {}});
    }
}

// ---------------------------------------------------------------------------
// Answers and server messages
// ---------------------------------------------------------------------------

// The answer to write, or nothing when its request was cancelled.
std::optional<McpMessage> ServiceLoop::take_answer_to_write(McpMessage answer) {
    const auto id = answered_id(answer);
    if (!id) {
        return std::nullopt;
    }
    auto signal = take_cancellation(*id);
    if (!signal) {
        return std::nullopt;
    }
    signal->fire();  // ends leftover work under the finished request
    return answer;
}

std::shared_ptr<CancelSignal> ServiceLoop::take_cancellation(const RequestId& id) {
    std::lock_guard lock(cancellations_mutex_);
    auto found = request_cancellations_.find(id);
    if (found == request_cancellations_.end()) {
        return nullptr;
    }
    auto signal = std::move(found->second);
    request_cancellations_.erase(found);
    return signal;
}

void ServiceLoop::handle_server_message(ServerMessage message) {
    if (message.message.kind == MessageKind::request) {
        pending_server_requests_[*message.message.id] = message.reply;
        start_server_send(std::move(message), true);
        return;
    }
    if (message.message.method() == "notifications/cancelled") {
        if (auto id = RequestId::from_json(message.message.params().value("requestId", Json()))) {
            if (auto found = pending_server_requests_.find(*id);
                found != pending_server_requests_.end()) {
                found->second->fulfil(PeerReply{PeerReply::Kind::cancelled, Json(),
                                                message.message.params().value("reason", "")});
                pending_server_requests_.erase(found);
            }
        }
    }
    start_server_send(std::move(message), false);
}

void ServiceLoop::start_server_send(ServerMessage message, bool is_request) {
    {
        std::lock_guard lock(mutex_);
        ++server_sends_;
    }
    runtime_->spawn(server_send_task(shared_from_this(), std::move(message), is_request));
}

Task<void> ServiceLoop::server_send_task(std::shared_ptr<ServiceLoop> self, ServerMessage message,
                                         bool is_request) {
    SendDone done;
    try {
        auto sent = co_await self->write(message.message);
        if (!sent) {
            // A request whose write failed gets the transport's error; a
            // notification's writer hears the same.
            message.reply->fulfil(
                PeerReply{PeerReply::Kind::transport_error, Json(), sent.error().text});
            if (is_request) {
                done.unsent_request = message.message.id;
            }
        } else if (!is_request) {
            message.reply->fulfil(PeerReply{PeerReply::Kind::result, Json::object(), {}});
        }
    } catch (...) {
        done.abnormal = true;
    }
    std::lock_guard lock(self->mutex_);
    --self->server_sends_;
    self->server_sends_done_.push_back(std::move(done));
    self->changed_.notify_all();
}

// ---------------------------------------------------------------------------
// Winding down
// ---------------------------------------------------------------------------

Task<void> ServiceLoop::drain(Clock::time_point deadline) {
    std::function<bool()> sends_done = [this] { return response_sends_ == 0; };
    if (!co_await wait_until(deadline, std::move(sends_done))) {
        co_return;
    }
    while (true) {
        std::function<bool()> answer_or_end = [this] {
            return !responses_.empty() || request_tasks_ == 0;
        };
        const bool ready = co_await wait_until(deadline, std::move(answer_or_end));
        std::optional<McpMessage> answer;
        {
            std::lock_guard lock(mutex_);
            if (!ready || responses_.empty()) {
                co_return;  // the limit passed, or every request task is done and nothing is left
            }
            answer = std::move(responses_.front());
            responses_.pop_front();
            changed_.notify_all();
        }
        std::optional<McpMessage> to_write = take_answer_to_write(std::move(*answer));
        if (to_write && !(co_await write(*to_write)).has_value()) {
            co_return;
        }
    }
}

}  // namespace kelvanor::mcp
