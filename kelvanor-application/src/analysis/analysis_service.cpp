/*
 * Takes in analysis jobs and hands them to a service coroutine that runs detached on the executor.
 * Callers and that coroutine share a core: a request is checked for size, pushed on the core's
 * admission queue and paired with a reply object, on which the caller then waits for the job id or
 * an error. Batches are validated and given their sources first, then follow the same path.
 * Service handles share one state, and when the last of them goes its destructor closes the queue.
 */
#include "kelvanor-application/analysis/analysis_service.hpp"

#include <set>

#include "kelvanor-application/analysis/headroom_sampler.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-platform/signals.hpp"
#include "service_core.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t batch_source_limit = 4;

ApplicationError service_closed() {
    return ApplicationError::make(ErrorCode::worker_failed, "Analysis service closed.");
}

// Checks the script alone first, which gives a message about the script, then the whole request as
// JSON, since the context and escaping add to its size. The encoded text is used only for this
// check and dropped.
std::expected<void, ApplicationError> check_request_size(const AnalysisRequest& request) {
    if (request.source.size() > analysis_source_limit_bytes) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Narrow the script below " +
                                           std::to_string(analysis_source_limit_bytes / 1024) +
                                           " KiB."));
    }
    auto encoded = encode_result_within_limit(to_json(request), worker_request_limit);
    if (!encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    return {};
}

}  // namespace

void AdmissionReply::deliver(AdmissionResult value) {
    {
        std::lock_guard lock(mutex);
        // The result is stored before the notification, so a woken waiter finds it.
        result.emplace(std::move(value));
    }
    ready.notify_all();
}

std::optional<AdmissionResult> AdmissionReply::take() {
    std::lock_guard lock(mutex);
    // Empties the slot as it reads, so an answer is handed out once.
    return std::exchange(result, std::nullopt);
}

// The service coroutine holds its own reference to the core, so dropping the state does not
// destroy it; closing the queue and then notifying is how it learns that no more requests will
// come.
AnalysisServiceState::~AnalysisServiceState() {
    core->admissions.close();
    core->wake.notify_all();
}

AnalysisService::AnalysisService(std::shared_ptr<AnalysisServiceState> state)
    : state_(std::move(state)) {}

AnalysisService AnalysisService::start(asio::any_io_executor executor,
                                       std::filesystem::path worker_program,
                                       std::shared_ptr<Responsiveness> tracker) {
    // A worker that has gone must show up as a write error, not end us.
    platform::ignore_sigpipe();
    // Must come before the tracker is moved into the core below.
    ensure_headroom_sampler(tracker);
    auto core = std::make_shared<ServiceCore>();
    core->executor = executor;
    core->worker_program = std::move(worker_program);
    core->tracker = std::move(tracker);
    // The coroutine is given its own shared pointer to the core, since nothing waits for it and it
    // may outlive the handle returned here.
    asio::co_spawn(executor, run_analysis_service(core), asio::detached);
    return AnalysisService(std::make_shared<AnalysisServiceState>(std::move(core)));
}

std::shared_ptr<AnalysisJobHold> AnalysisService::hold() const {
    return std::make_shared<AnalysisJobHold>(state_->core->tracker);
}

// Hands out the currently published map; the caller's pointer keeps that version alive.
std::shared_ptr<const std::map<Uuid, JobEntry>> AnalysisService::jobs() const {
    return state_->core->published_jobs.load();
}

Task<std::expected<Uuid, ApplicationError>> AnalysisService::admit(JobRequest request,
                                                                   Uuid client) const {
    if (auto size = check_request_size(request.request); !size) {
        co_return std::unexpected(std::move(size.error()));
    }
    // A batch arrives with its hold already taken in prepare_batch, so only plain submissions get
    // one here and no job is counted twice.
    if (!request.hold) {
        request.hold = hold();
    }
    auto reply = std::make_shared<AdmissionReply>();
    // Read before the push: the service may answer at once, and a generation taken later could
    // already include that answer and leave the wait below without a change to wake it.
    const auto seen = reply->ready.generation();
    Admission admission{.request = std::move(request), .client = client, .reply = reply};
    ServiceCore& core = *state_->core;
    // A full queue is refused immediately with a retry delay instead of making the caller wait for
    // room.
    switch (core.admissions.try_push(admission)) {
        case PushResult::full:
            co_return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Analysis admission queue is full.", ipc_retry_after_ms));
        case PushResult::closed:
            co_return std::unexpected(service_closed());
        case PushResult::pushed:
            break;
    }
    core.wake.notify_all();
    // This handle keeps the admissions open, so the task answers every one.
    auto generation = seen;
    while (true) {
        // The slot is tested before each wait and again after each wake, so an early answer needs
        // no wait and a wake without an answer just loops. There is no deadline.
        if (auto result = reply->take()) {
            co_return std::move(*result);
        }
        co_await reply->ready.wait(generation, std::chrono::steady_clock::time_point::max());
        generation = reply->ready.generation();
    }
}

Task<std::expected<Uuid, ApplicationError>> AnalysisService::submit(Uuid client,
                                                                    AnalysisRequest request) const {
    JobRequest job;
    job.request = std::move(request);
    co_return co_await admit(std::move(job), client);
}

// Builds the job without submitting it. The source pointers must not be null, as their ids are
// read before any check.
std::expected<JobRequest, ApplicationError> AnalysisService::prepare_batch(
    AnalysisRequest request, std::vector<std::shared_ptr<const SourceSnapshot>> sources,
    std::shared_ptr<void> attachment, JobToken token) const {
    std::set<Uuid> identities;
    for (const auto& source : sources) {
        identities.insert(source->id);
    }
    // Duplicates show up as a smaller set: three sources with ids A, B and A leave two identities,
    // so the batch is refused. One to four distinct sources pass.
    if (sources.empty() || sources.size() > batch_source_limit ||
        identities.size() != sources.size()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "A batch supports one coherent snapshot for each of up to four outings."));
    }
    JobRequest job;
    job.request = std::move(request);
    job.sources = std::move(sources);
    job.token = std::move(token);
    // Taken here rather than at admission, so a prepared batch already counts as a job while it
    // waits to be submitted.
    job.hold = hold();
    job.attachment = std::move(attachment);
    return job;
}

Task<std::expected<Uuid, ApplicationError>> AnalysisService::submit_batch(
    Uuid client, AnalysisRequest request,
    std::vector<std::shared_ptr<const SourceSnapshot>> sources, std::shared_ptr<void> attachment,
    JobToken token) const {
    auto job = prepare_batch(std::move(request), std::move(sources), std::move(attachment),
                             std::move(token));
    if (!job) {
        co_return std::unexpected(std::move(job.error()));
    }
    co_return co_await admit(std::move(*job), client);
}

}  // namespace kelvanor::application
