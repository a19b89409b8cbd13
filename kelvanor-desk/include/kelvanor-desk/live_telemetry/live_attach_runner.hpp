#pragma once
// Where attach tasks run: each on a thread of the cloud side of its own, with the transport's
// attempt loop, a reception that feeds the connection's controller, and the task's statuses
// turned into connection states. The runner cancels and joins every task still running when
// it goes; its owner drops it off the UI thread (`LiveConnectAttempt`), after raising its stop
// token and marking it abandoned, from when on it starts no task.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelvanor-desk/live_telemetry/connect/live_attach_task.hpp"
#include "kelvanor-desk/live_telemetry/connect/live_connect_attempt.hpp"
#include "kelvanor-desk/live_telemetry/session_registry.hpp"

namespace kelvanor::desk::live_telemetry {

// What every link of the program is made with.
struct LiveLinkSettings {
    std::shared_ptr<CloudSession> session;
    live::LivePeerSettings peer{};
    live::LiveLinkTimings timings{};
};

// The attach task's status as the state its controller shows: a failure is an error with its
// text, a retry is a reconnection, a device that moved on to another session has finished.
LiveConnectionState connection_state_of(const live::LiveAttachStatus& status);

class LiveAttachRunner {
  public:
    explicit LiveAttachRunner(LiveLinkSettings settings);
    ~LiveAttachRunner();
    LiveAttachRunner(const LiveAttachRunner&) = delete;
    LiveAttachRunner& operator=(const LiveAttachRunner&) = delete;

    // Starts the task; it owns everything it was given until it ends. A runner stopped or
    // abandoned cancels the task's token instead.
    void spawn(LiveAttachTask task);
    const std::shared_ptr<CloudSession>& session() const { return settings_.session; }
    // Cancelling it cancels every task's token.
    const CancellationToken& stop() const { return stop_; }
    const std::shared_ptr<live::LiveAttemptStatus>& status() const { return status_; }

  private:
    struct Running {
        CancellationToken token;
        std::shared_ptr<std::atomic<bool>> ended;
        std::thread thread;
    };
    void join_ended();

    LiveLinkSettings settings_;
    CancellationToken stop_{};
    std::shared_ptr<live::LiveAttemptStatus> status_ =
        std::make_shared<live::LiveAttemptStatus>(live::live_attempt_active);
    std::mutex mutex_;
    std::vector<Running> running_;
};

// The context whose attach tasks `runner` runs, under its session's sign-in. A task spawned
// once the runner has gone is dropped (its session leaves the registry, its token is
// cancelled).
LiveConnectContext live_connect_context(const std::shared_ptr<LiveAttachRunner>& runner,
                                        std::shared_ptr<LiveSessionRegistry> registry);

// The owner's drop of `runner`: its tasks are told to stop at once, and the runner, whose end
// waits for them, is released on `background` (in place without one).
live::LiveConnectAttempt retiring_live_attach(std::shared_ptr<LiveAttachRunner> runner,
                                              kui::BackgroundExecutor* background);

}  // namespace kelvanor::desk::live_telemetry
