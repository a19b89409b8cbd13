#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "kelvanor-application/analysis/analysis_job.hpp"
#include "kelvanor-platform/contained_process.hpp"

// The one running analysis worker: the contained child process, the pipes of
// its standard input and output, and what decides whether it may serve the
// next job.
namespace kelvanor::application {

inline constexpr std::uint64_t worker_memory_limit_bytes = 1'073'741'824;  // 1 GiB
// A worker idle this long is retired; the worker ends itself a few seconds
// later, so one this old may already be gone.
inline constexpr std::chrono::seconds worker_idle_limit{60};
inline constexpr std::uint32_t worker_request_budget = 64;

struct WorkerProcess {
    platform::ChildProcess child;
    std::unique_ptr<IpcStream> input;   // the worker's standard input
    std::unique_ptr<IpcStream> output;  // the worker's standard output
    std::chrono::steady_clock::time_point last_activity;
    std::chrono::nanoseconds deferred{0};
    std::uint32_t served_requests = 0;

    // Idle long enough that the worker may have ended itself, or exited; the
    // system's error when whether it exited cannot be told.
    std::expected<bool, platform::OsError> may_have_exited(
        std::chrono::steady_clock::time_point now) const;
    // Whole seconds idle below 60 and fewer than 64 requests served.
    bool reusable(std::chrono::steady_clock::time_point now) const;
};

// max(min(20000 / n, 5000), 10000 / n), at least 1: hundredths of a percent of
// the machine for n logical processors.
std::uint32_t worker_cpu_rate_limit(std::uint32_t logical_processors);
// The processors a worker may run on for the rate: the first ceil(rate * n / 10000).
std::vector<int> worker_cpu_set(std::uint32_t logical_processors);

// Starts `program --persistent`, contained (1 GiB, nice 10, its share of the
// processors this program may use), its standard error on the null device. A
// start failure is unavailable "Cannot launch the bundled analysis worker:
// {error}"; a failure to contain it is worker_failed "Worker containment
// failed: {error}".
std::expected<WorkerProcess, ApplicationError> spawn_analysis_worker(
    asio::any_io_executor executor, const std::filesystem::path& program);

// Kills the worker and waits for it; never fails.
void terminate_worker(WorkerProcess worker);

// The job's handles every exchange needs.
struct JobHandles {
    std::shared_ptr<Responsiveness> tracker;
    JobToken token;
    bool application_job = false;  // the desktop program's own job passes the gate
};

// Waits while assistant work is blocked (in 25 ms steps, with the job's
// deferred marker set); gives the time waited. A cancelled job fails with
// "The job was cancelled.", an assistant job with access off with "Assistant
// access was disabled.".
Task<std::expected<std::chrono::nanoseconds, ApplicationError>> wait_for_assistant_gate(
    const JobHandles& job);

// The gate, its wait added to the worker's deferred time.
Task<std::expected<void, ApplicationError>> await_job_turn(const JobHandles& job,
                                                           WorkerProcess& worker);

inline constexpr const char* worker_exited_message =
    "The analysis process exited. Retry to start a replacement.";

// One request and its reply: the gate, then cancellation and a live process
// are checked before anything is written. Every exchange moves
// last_activity; those that are not "__input" count as served requests. A
// failed exchange comes back as it failed (a closed pipe stays unavailable
// with the system's text).
Task<std::expected<AnalysisResult, ApplicationError>> worker_round_trip(const JobHandles& job,
                                                                        WorkerProcess& worker,
                                                                        AnalysisRequest request);

}  // namespace kelvanor::application
