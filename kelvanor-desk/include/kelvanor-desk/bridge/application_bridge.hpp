#pragma once
// The bridge between the views on the UI thread and the application service on its own thread.
// Started once the main window exists: it builds the operation registry from the features the
// program offers, the responsiveness tracker and the publication store, and starts the service
// host on the local endpoint. Afterwards the two sides meet only through the service context's
// queues, the tracker and the store.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/scripts/library_job_gate.hpp"
#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "kelvanor-desk/bridge/redraw_coalescer.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class ApplicationServiceHost;
class ForegroundCommitLoop;
class PublicationScheduler;

struct BridgeStart {
    bool assistant_access = false;
    // The IPC endpoint's name; without one no assistant can connect.
    std::optional<std::string> endpoint_name;
};

// The registry of the features the program offers now, in registration order. The error is the
// fatal text of the registration that was refused, with the registry's reason.
std::expected<std::shared_ptr<application::OperationRegistry>, std::string>
build_operation_registry(const std::shared_ptr<application::Responsiveness>& tracker,
                         const std::shared_ptr<application::Publication>& publication,
                         const std::shared_ptr<application::CommandJobRegistry>& jobs);

// The app-wide bridge value, set once by start_application_bridge.
struct ApplicationBridge {
    std::shared_ptr<application::Responsiveness> responsiveness;
    std::shared_ptr<application::Publication> publication;
    kui::WindowHandle main_window;
    std::shared_ptr<PublicationScheduler> publications;
    std::shared_ptr<ForegroundCommitLoop> commits;
    std::shared_ptr<ApplicationServiceHost> host;
    // The analysis job service on the host's loop; none in a run without the worker, nor in
    // tests that build a bridge by hand.
    std::optional<application::AnalysisService> analysis{};
    // Where window captures run; empty when the capture thread could not be started.
    std::shared_ptr<CaptureExecutorSlot> capture = std::make_shared<CaptureExecutorSlot>();
    // The service side's redraw requests, one refresh of every window per burst.
    std::shared_ptr<RedrawCoalescer> redraws{};
    // The script library's job permit: closed when the bridge stops, so no library job starts
    // while the program shuts down.
    std::shared_ptr<application::LibraryJobGate> library_gate{};
    // How many background jobs the bridge's commands started are running now: a job counts
    // itself in when it starts and out when it ends, whatever its outcome.
    std::shared_ptr<std::atomic<std::uint64_t>> running_background_work =
        std::make_shared<std::atomic<std::uint64_t>>(0);

    // Stores the switch in the tracker, and when access opens wakes the publication pump (it
    // stays idle while access is closed); does nothing before the bridge exists.
    static void set_assistant_access(bool enabled, kui::App& app);
};

// Builds the bridge and starts the service thread: the state areas registered so far
// (register_state_areas) are offered as features, committed through their UI adapters by the
// foreground loop, and published once at start and after every change. The error is a fatal
// start-up text.
std::expected<void, std::string> start_application_bridge(kui::App& app,
                                                          kui::WindowHandle main_window,
                                                          BridgeStart start);

// Stops the service thread and ends its tasks, so the endpoint is released before the program
// ends. The stopped host is handed back, for the caller to keep until the App is gone: the App's
// values still hold what was made on the host's loop (the job service, the telemetry sources),
// and their strands must go while the loop's services exist. None when no bridge was started.
[[nodiscard]] std::shared_ptr<ApplicationServiceHost> stop_application_bridge(kui::App& app);

}  // namespace kelvanor::desk
