#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/analysis/worker_session.hpp"
#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/async/notifier.hpp"

// What the job service's task and its handles share.
namespace kelvanor::application {

using JobTable = std::map<Uuid, JobEntry>;
using PendingTable = std::map<Uuid, PendingJob>;
using AdmissionResult = std::expected<Uuid, ApplicationError>;

// The one-message channel on which the task answers an admission.
struct AdmissionReply {
    Notifier ready;
    std::mutex mutex;
    std::optional<AdmissionResult> result;

    void deliver(AdmissionResult value);
    std::optional<AdmissionResult> take();
};

struct Admission {
    JobRequest request;
    Uuid client;
    std::weak_ptr<AdmissionReply> reply;
};

struct Completion {
    Uuid job;
    AnalysisResult result;
    std::optional<WorkerProcess> worker;
};

struct ServiceCore {
    asio::any_io_executor executor;
    std::filesystem::path worker_program;
    std::shared_ptr<Responsiveness> tracker;
    AsyncQueue<Admission> admissions{admission_queue_capacity};
    AsyncQueue<Completion> completions{1};
    // Woken by admissions, completions and the closing of the last handle.
    Notifier wake;
    // Woken after every publication.
    Notifier changed;
    std::atomic<std::shared_ptr<const JobTable>> published_jobs{std::make_shared<JobTable>()};
    std::atomic<std::shared_ptr<const PendingTable>> published_pending{
        std::make_shared<PendingTable>()};
};

// Every handle shares one of these; the last one gone closes the admissions.
struct AnalysisServiceState {
    std::shared_ptr<ServiceCore> core;
    ~AnalysisServiceState();
};

Task<void> run_analysis_service(std::shared_ptr<ServiceCore> core);

// The delivery rule of one retained job for `include_result`.
Outcome job_result_view(const JobEntry& entry, const Responsiveness& tracker, bool include_result);

}  // namespace kelvanor::application
