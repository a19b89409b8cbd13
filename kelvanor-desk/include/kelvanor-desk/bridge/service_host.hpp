#pragma once
// The application service's host: the thread "kelvanor-application-service" builds the capture
// executor and starts the service's event loop on two worker threads of below-normal priority,
// which run the publication task, finish the publications the UI thread prepared, hand the
// service's UI work to the UI thread and keep the IPC endpoint bound. The service's tasks take
// turns on one strand: they share state written for one task at a time. When the listener fails it
// binds again after a back-off (100 ms doubling to 5 s; a generation that served 5 s or more starts
// the series again), logging "Assistant service stopped: {message}; listening again" at most once a
// minute. When the worker threads cannot be started the service thread logs "Unhandled panic:
// application service runtime: {error}" and ends; the program runs on without the service.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk/bridge/capture_executor.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds first_rebind_delay{100};
inline constexpr std::chrono::milliseconds longest_rebind_delay{5000};
inline constexpr std::chrono::seconds stable_generation{5};
inline constexpr std::chrono::seconds service_stop_log_interval{60};
inline constexpr unsigned service_worker_threads = 2;
inline constexpr const char* service_worker_thread_name = "kelvanor-service";
// What the service thread reports when its loop cannot get its worker threads.
inline constexpr const char* service_runtime_failure = "application service runtime";

// The wait before binding again after `failures_before` earlier failures in a row.
std::chrono::milliseconds rebind_delay(std::uint32_t failures_before);

// Runs work on the UI thread; safe from any thread.
using UiPoster = std::function<void(std::function<void()>)>;

// What the host shares with the UI side beyond the service context: the queue of prepared
// publications it finishes, and the two calls that wake the UI side's loops (a job was taken,
// so the publication pump has room again; a bounded commit waits for the foreground loop).
struct ServiceHostLinks {
    std::shared_ptr<PublicationJobs> publication_jobs;
    std::function<void()> publication_room{};
    std::function<void()> commits_waiting{};
    // Receives, on the service thread, each confirmation the user is to give in a dialog.
    std::function<void(application::NativeConfirmationPrompt)> native_prompt{};
    // Filled by the service thread, once, with the executor frame captures run on.
    std::shared_ptr<CaptureExecutorSlot> capture{};
};

class ApplicationServiceHost {
  public:
    // A host whose loop does not run yet: services that live on the loop (the analysis job
    // service, the telemetry sources) are started on its executor before the registry that
    // needs them is built, then `run` starts the thread.
    static std::unique_ptr<ApplicationServiceHost> create();
    asio::any_io_executor executor() { return strand_; }
    // Without an endpoint name no listener is ever bound; the rest runs all the same. Fails
    // only when the service's thread cannot be started.
    [[nodiscard]] std::expected<void, std::string> run(
        std::shared_ptr<application::ApplicationServiceContext> context,
        std::optional<std::string> endpoint_name, UiPoster post_to_ui, ServiceHostLinks links = {});
    // Stops the loop, joins the thread and ends the tasks still waiting on the loop (the
    // endpoint's socket and lock go with them), and lets go of the service context. The loop's
    // services stay until the host is destroyed: what the program still holds that was made on
    // the loop (the job service, the telemetry sources and their strands) is released against
    // them. Once is enough; a second call does nothing.
    void stop();
    // Stops as above, then ends the loop: nothing made on it may be held any longer.
    ~ApplicationServiceHost();

  private:
    // The loop's tasks can be ended before its services are destroyed.
    struct Loop : asio::io_context {
        using asio::io_context::io_context;
        void end_tasks() { shutdown(); }
    };

    ApplicationServiceHost() = default;
    Loop io_{static_cast<int>(service_worker_threads)};
    asio::strand<asio::io_context::executor_type> strand_{asio::make_strand(io_)};
    std::shared_ptr<application::ApplicationServiceContext> context_;
    std::thread thread_;
};

}  // namespace kelvanor::desk
