#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/ipc/envelopes.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/service/admission.hpp"
#include "kelvanor-application/service/confirmations.hpp"
#include "kelvanor-application/service/mutation_services.hpp"
#include "kelvanor-application/service/ui_commit.hpp"

namespace kelvanor::application {

struct ApplicationServiceContext;

// Runs a bounded_ui_commit operation as a command job: the revision-checked
// mutation pipeline implements it; without one such operations are unavailable.
class BoundedCommitRunner {
  public:
    virtual ~BoundedCommitRunner() = default;
    virtual Task<Outcome> run(ApplicationServiceContext& context, const Request& request,
                              std::shared_ptr<FeatureHandler> handler,
                              const OperationDescriptor& operation, std::string feature,
                              Json arguments, std::uint64_t expected_revision,
                              SnapshotRef snapshot) = 0;
};

inline constexpr std::size_t ui_queue_capacity = 32;
inline constexpr std::size_t native_prompt_queue_capacity = 8;

// The application service's shared context, created once with the service.
struct ApplicationServiceContext : std::enable_shared_from_this<ApplicationServiceContext> {
    std::shared_ptr<Responsiveness> tracker;
    std::shared_ptr<const OperationRegistry> registry;
    std::shared_ptr<Publication> publication;
    std::shared_ptr<CommandJobRegistry> command_jobs;
    std::shared_ptr<BoundedCommitRunner> commit_runner;
    // The lane, the publication tracker and the assistant history of every change.
    std::shared_ptr<MutationServices> mutations = std::make_shared<MutationServices>();
    RequestRateLimiter rate_limiter;
    PendingConfirmations confirmations;
    // Hand-overs to the UI thread (it pops without waiting).
    AsyncQueue<std::function<void()>> ui_queue{ui_queue_capacity};
    AsyncQueue<NativeConfirmationPrompt> native_prompts{native_prompt_queue_capacity};
    // Native prompts not answered yet, queued or taken by the UI side: at most the queue's
    // capacity, so a UI side that takes every prompt at once still has no more waiting.
    std::shared_ptr<std::atomic<std::size_t>> native_prompts_waiting =
        std::make_shared<std::atomic<std::size_t>>(0);
    // Bounded commits for the UI thread's foreground loop; pushed without waiting.
    AsyncQueue<UiCommitRequest> ui_commits{ui_commit_queue_capacity};

    static std::shared_ptr<ApplicationServiceContext> create(
        std::shared_ptr<Responsiveness> tracker, std::shared_ptr<const OperationRegistry> registry,
        std::shared_ptr<Publication> publication, std::shared_ptr<CommandJobRegistry> command_jobs);
};

// Client identity, contract version, assistant access, then the rate limits.
std::expected<void, ApplicationError> admit_ipc_request(ApplicationServiceContext& context,
                                                        const Request& request);

// The dispatch behind feature.execute: resolves the feature and operation and
// runs it by execution class.
Task<Outcome> execute_feature_request(ApplicationServiceContext& context, Request request,
                                      bool confirmed);

// Whether the request is a feature.execute of a published read: answered from
// the current snapshot on the calling task, never waiting on the window or a job.
bool is_published_read(const ApplicationServiceContext& context, const Request& request);

// A request that is_published_read accepts, answered on the calling thread
// without a wait: admission, then the read of the current snapshot, as
// handle_application_request answers it.
Outcome answer_published_read(ApplicationServiceContext& context, Request request);

inline constexpr std::chrono::seconds native_prompt_deadline{110};

// Every method but capabilities.list: admission, then feature.execute,
// confirmation.native or confirmation.respond.
Task<Outcome> handle_application_request(ApplicationServiceContext& context, Request request);

}  // namespace kelvanor::application
