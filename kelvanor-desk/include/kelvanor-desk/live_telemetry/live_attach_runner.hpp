#pragma once
// Where attach tasks run: each on a thread of the cloud side of its own, with the transport's
// attempt loop, a reception that feeds the connection's controller, and the task's statuses
// turned into connection states. The runner cancels and joins every task still running when
// it goes.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelvanor-desk/live_telemetry/connect/live_attach_task.hpp"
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

    // Starts the task; it owns everything it was given until it ends.
    void spawn(LiveAttachTask task);
    const std::shared_ptr<CloudSession>& session() const { return settings_.session; }

  private:
    struct Running {
        CancellationToken token;
        std::shared_ptr<std::atomic<bool>> ended;
        std::thread thread;
    };
    void join_ended();

    LiveLinkSettings settings_;
    std::mutex mutex_;
    std::vector<Running> running_;
};

// The context whose attach tasks `runner` runs, under its session's sign-in. A task spawned
// once the runner has gone is dropped (its session leaves the registry, its token is
// cancelled).
LiveConnectContext live_connect_context(const std::shared_ptr<LiveAttachRunner>& runner,
                                        std::shared_ptr<LiveSessionRegistry> registry);

}  // namespace kelvanor::desk::live_telemetry
