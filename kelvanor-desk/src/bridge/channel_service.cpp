/*
 * Resolves channel requests on the background pool, one at a time in the order they came, and
 * brings the answers back to the UI thread. A request joins a queue and starts a drain only if
 * none is running; the drain empties the queue and ends. Queue, running flag and last published
 * slots share one mutex. An answer equal to the last one reuses its shared list, so its pointer
 * does not change.
 */
#include "kelvanor-desk/bridge/channel_service.hpp"

#include <algorithm>

#include "ui-framework/app.hpp"
#include "ui-framework/executor.hpp"

namespace kelvanor::desk {
namespace {

// Points into the caller's span; null covers both a request without a name and an unknown name.
const SourceChannelDescriptor* named_descriptor(const ChannelRequest& request,
                                                std::span<const SourceChannelDescriptor> all) {
    if (!request.channel)
        return nullptr;
    const auto found = std::ranges::find_if(
        all, [&](const SourceChannelDescriptor& d) { return d.name == *request.channel; });
    return found == all.end() ? nullptr : &*found;
}

// Two empty slots are equal, an empty and a filled one are not. The pointer test spares a deep
// JSON comparison when both share one value.
bool same_slot(const ResolvedChannel& a, const ResolvedChannel& b) {
    if (!a || !b)
        return !a && !b;
    return a == b || *a == *b;
}

struct ChannelServiceGlobal {
    std::shared_ptr<ChannelService> service;
};

}  // namespace

ChannelSlots resolve_channel_requests(std::span<const ChannelRequest> requests,
                                      std::span<const SourceChannelDescriptor> descriptors,
                                      const application::Json& source_settings,
                                      const ResolveChannelRequest& resolve) {
    ChannelSlots slots;
    slots.reserve(requests.size());
    for (const ChannelRequest& request : requests) {
        auto resolved = resolve(request, named_descriptor(request, descriptors), source_settings);
        // The failure's text is not kept: the empty slot is the whole answer for this request.
        slots.push_back(resolved ? std::make_shared<const application::Json>(std::move(*resolved))
                                 : nullptr);
    }
    return slots;
}

// Lists of different length are unequal, so an extra empty slot counts as a change.
bool same_channel_slots(const ChannelSlots& a, const ChannelSlots& b) {
    return std::ranges::equal(a, b, same_slot);
}

ChannelService::ChannelService(kui::BackgroundExecutor& pool) : pool_(&pool) {}

void ChannelService::request(ChannelSourceRequest request, ChannelAnswers::Sender answer,
                             std::function<void()> answered) {
    std::lock_guard lock(loop_->mutex);
    loop_->pending.push_back({.request = std::move(request),
                              .answer = std::move(answer),
                              .answered = std::move(answered)});
    // Tested under the same lock as the push, so the running drain is sure to see the new job
    // before it ends.
    if (loop_->running)
        return;
    loop_->running = true;
    // The task holds the loop's state itself, so a drain can outlast the service.
    pool_->run([loop = loop_] { drain(*loop); });
}

void ChannelService::drain(Loop& loop) {
    while (true) {
        std::unique_lock lock(loop.mutex);
        if (loop.pending.empty()) {
            // Cleared under the lock that found the queue empty. With a gap between the two, a job
            // queued in it would see a running drain and be left waiting.
            loop.running = false;
            return;
        }
        Job job = std::move(loop.pending.front());
        loop.pending.pop_front();
        // Resolving runs unlocked, so new requests can queue meanwhile.
        lock.unlock();
        if (job.answer.receiver_gone())
            continue;
        const ChannelSourceRequest& asked = job.request;
        ChannelSlots slots = resolve_channel_requests(asked.requests, asked.descriptors,
                                                      asked.source_settings, asked.resolve);
        lock.lock();
        // Only the last list is compared: answers A, A, B, A share one pointer for the first two,
        // but the final A gets a new one.
        if (!loop.published || !same_channel_slots(*loop.published, slots))
            loop.published = std::make_shared<const ChannelSlots>(std::move(slots));
        SharedChannelSlots current = loop.published;
        lock.unlock();
        // The callback runs on the pool thread, after the send, and only if the answer was
        // accepted.
        if (job.answer.try_send(current) && job.answered)
            job.answered();
    }
}

// The first call creates the service and later calls return that same one.
ChannelService& channel_service(kui::App& app) {
    if (const auto* held = app.try_global<ChannelServiceGlobal>())
        return *held->service;
    app.set_global(ChannelServiceGlobal{std::make_shared<ChannelService>(app.background())});
    return *app.global<ChannelServiceGlobal>().service;
}

void request_channels(kui::App& app, ChannelSourceRequest request,
                      std::function<void(SharedChannelSlots, kui::App&)> answer) {
    auto [sender, receiver] = ChannelAnswers::make(1);
    // Shared because std::function needs a copyable callable.
    auto listening = std::make_shared<ChannelAnswers::Receiver>(std::move(receiver));
    channel_service(app).request(std::move(request), std::move(sender),
                                 [&app, listening, answer = std::move(answer)]() mutable {
                                     // What the answer holds is let go on the UI thread.
                                     app.foreground().post([&app, listening = std::move(listening),
                                                            answer = std::move(answer)] {
                                         if (auto slots = listening->try_receive())
                                             answer(std::move(*slots), app);
                                     });
                                 });
}

}  // namespace kelvanor::desk
