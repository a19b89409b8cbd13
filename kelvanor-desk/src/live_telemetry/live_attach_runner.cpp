/*
 * Runs each live attachment on a thread of its own and turns its progress into events for the
 * outing. A connect context hands tasks to the runner, which starts a thread, ties the task's
 * token to its own stop token and collects finished threads later. The thread prepares the
 * device's metadata, then runs the attachment until it ends. Cancelling a token is how a task is
 * told to stop, and the runner's destructor waits for all of its threads.
 */
#include "kelvanor-desk/live_telemetry/live_attach_runner.hpp"

#include "kelvanor-desk/live_telemetry/connect/live_device_metadata.hpp"
#include "kelvanor-desk/live_telemetry/live_reception.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using Kind = LiveConnectionState::Kind;

// Waits for the assistant's commit (or its withdrawal, the task's end or a change of the
// account): the latch's watcher runs on the task's own thread, one look every 25 ms raced with
// the task's stop, and once it has ended the latch's answer is final.
std::function<bool(const CancellationToken&, const std::function<bool()>&)> gate_wait(
    std::shared_ptr<LiveAttachLatch> gate) {
    // A task without a latch gets an empty function, so there is nothing to wait for.
    if (!gate)
        return nullptr;
    return [gate](const CancellationToken& token, const std::function<bool()>& account_moved_on) {
        while (gate->watcher.tick()) {
            if (account_moved_on() || token.wait_for(application::activation_watch_period))
                return false;
        }
        // The answer is inverted: the gate opens only when the waiter's answer converts to false.
        // The early return above also keeps the gate shut.
        return !gate->waiter.answer();
    };
}

// Both callbacks capture their own copies of the shared pointers, so they do not depend on the
// task object staying in place.
live::LiveAttachOutputs outputs_of(const LiveAttachTask& task) {
    return {.post =
                [events = task.events](const live::LiveAttachStatus& status,
                                       std::chrono::milliseconds wait) {
                    return post_live_event(
                        *events,
                        LiveEvent{.attempt = status.attempt, .body = connection_state_of(status)},
                        wait);
                },
            .wake =
                [wake = task.wake] {
                    if (wake)
                        wake->offer();
                }};
}

void run_task(const LiveLinkSettings& settings, LiveAttachTask task) {
    auto device = live::prepare_live_device_metadata(task.device);
    if (!device) {
        // The failure is posted before the wake is offered, so that whoever is woken can find the
        // event. No attachment was started, hence the fixed attempt number 1, and the token is
        // cancelled here because nothing else will end this task.
        post_live_event(
            *task.events,
            LiveEvent{.attempt = 1, .body = LiveConnectionState::error(device.error().message)},
            std::chrono::seconds(1));
        task.token.cancel();
        if (task.wake)
            task.wake->offer();
        return;
    }
    live::LiveAttachInputs inputs{
        .context = {.session = settings.session,
                    .device = *device,
                    .reception = std::make_shared<LinkReception>(task.device.logical_session_id,
                                                                 task.events, task.wake),
                    .peer = settings.peer,
                    .timings = settings.timings},
        .organization = task.organization,
        .token = task.token,
        .outputs = outputs_of(task),
        .expected_generation = task.expected_generation,
        .gate = gate_wait(task.gate)};
    // Runs on the calling thread; spawn marks the thread as ended only after this has returned.
    live::run_live_attach_task(std::move(inputs));
}

}  // namespace

LiveConnectionState connection_state_of(const live::LiveAttachStatus& status) {
    switch (status.kind) {
        case live::LiveAttachStatus::Kind::failed:
            return LiveConnectionState::error(status.message);
        case live::LiveAttachStatus::Kind::retrying:
            return LiveConnectionState::of(Kind::reconnecting);
        case live::LiveAttachStatus::Kind::session_changed:
            return LiveConnectionState::of(Kind::finished);
    }
    // Reached only by a value outside the enumerators above, which is shown as reconnecting.
    return LiveConnectionState::of(Kind::reconnecting);
}

LiveAttachRunner::LiveAttachRunner(LiveLinkSettings settings) : settings_(std::move(settings)) {}

// Tokens are all cancelled before the first join, so the tasks wind down side by side: three tasks
// needing 1, 2 and 3 seconds take about 3 seconds, not 6. The joins cannot be left out, because
// the threads use settings_ and stop_ of this object, and destroying a joinable std::thread
// terminates the program.
LiveAttachRunner::~LiveAttachRunner() {
    std::vector<Running> running;
    {
        std::lock_guard lock(mutex_);
        running.swap(running_);
    }
    for (Running& task : running)
        task.token.cancel();
    for (Running& task : running)
        task.thread.join();
}

// Call with mutex_ held, since it changes running_. Only threads that have set their ended flag
// are joined, so the wait is short and a task still at work is left alone.
void LiveAttachRunner::join_ended() {
    std::erase_if(running_, [](Running& task) {
        if (!task.ended->load())
            return false;
        task.thread.join();
        return true;
    });
}

void LiveAttachRunner::spawn(LiveAttachTask task) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    CancellationToken token = task.token;
    // Once the attempt is no longer active or a stop was asked for, no thread is started.
    // Cancelling the token tells the task's holder that it will not run.
    if (status_->load() != live::live_attempt_active || stop_.is_cancelled()) {
        token.cancel();
        return;
    }
    // Passes a stop of the runner on to this task. The number identifies the callback, so that the
    // thread can remove it when its task is over.
    const std::uint64_t stopping = stop_.on_cancel([token] { token.cancel(); });
    std::lock_guard lock(mutex_);
    // Finished threads are collected here, at the next spawn, or else by the destructor.
    join_ended();
    running_.push_back(
        {.token = token,
         .ended = ended,
         .thread = std::thread([this, ended, stopping, task = std::move(task)]() mutable {
             run_task(settings_, std::move(task));
             stop_.forget(stopping);
             // Stored last, so a join that follows a true flag has no task work left to wait for.
             ended->store(true);
         })});
}

LiveConnectContext live_connect_context(const std::shared_ptr<LiveAttachRunner>& runner,
                                        std::shared_ptr<LiveSessionRegistry> registry) {
    // The context may outlive the runner and must not prolong its life. A task spawned after the
    // runner is gone has its token cancelled, while the generation can still be read because that
    // callback owns the session.
    std::weak_ptr<LiveAttachRunner> weak = runner;
    return {
        .registry = std::move(registry),
        .authorization_generation = [session = runner->session()] { return session->generation(); },
        .spawn_attach =
            [weak](LiveAttachTask task) {
                if (auto running = weak.lock())
                    running->spawn(std::move(task));
                else
                    task.token.cancel();
            }};
}

live::LiveConnectAttempt retiring_live_attach(std::shared_ptr<LiveAttachRunner> runner,
                                              kui::BackgroundExecutor* background) {
    if (!runner)
        return {};
    // Status and stop are copied out before the call below: the order in which arguments are
    // evaluated is not fixed, so the runner might already be moved from when it is asked for them.
    auto status = runner->status();
    CancellationToken stop = runner->stop();
    return live::LiveConnectAttempt(std::move(runner), std::move(status), std::move(stop),
                                    background);
}

}  // namespace kelvanor::desk::live_telemetry
