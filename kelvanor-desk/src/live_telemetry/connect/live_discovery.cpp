/*
 * Lists an organization's live devices through the analysis worker. The returned function
 * validates the request, has the access token renewed if needed, takes an authorization from the
 * session's worker source and starts a catalog job on the service's loop. The calling thread then
 * blocks until the job's future is ready or the connect is cancelled, so a call from the loop's
 * own thread would hold up the job it waits for.
 */
#include "kelvanor-desk/live_telemetry/connect/live_discovery.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <future>

#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::AnalysisResult;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using RunOutcome = std::expected<std::shared_ptr<const AnalysisResult>, ApplicationError>;

// Bounds how long a cancel can go unnoticed while the job runs.
constexpr std::chrono::milliseconds cancel_poll{10};

ApplicationError unauthorized() {
    return ApplicationError::make(
        ErrorCode::unavailable,
        "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud in "
        "Kelvanor and sign in or refresh the connection.");
}

// Runs the job on the service's loop; the thread that asked waits on the future.
std::future<RunOutcome> run_on_service(const AnalysisLink& link, application::JobRequest job) {
    // The promise is shared with the coroutine, so it outlives a caller that gave up waiting, and
    // a late result still has somewhere to go.
    auto promise = std::make_shared<std::promise<RunOutcome>>();
    auto future = promise->get_future();
    asio::co_spawn(
        link.executor,
        [service = link.service, job = std::move(job),
         promise]() mutable -> application::Task<void> {
            promise->set_value(co_await service.run(std::move(job), application::Uuid::nil()));
        },
        asio::detached);
    return future;
}

}  // namespace

// The link and the session are moved into the returned function, so it stays usable on a
// background thread after the caller's own variables are gone.
LiveDiscovery worker_live_discovery(AnalysisLink link, std::shared_ptr<CloudSession> session) {
    return [link = std::move(link), session = std::move(session)](
               const std::string& organization, std::uint64_t expected_generation,
               const CancellationToken& cancelled)
               -> std::expected<std::optional<Json>, ApplicationError> {
        const application::CloudCatalogRequest request =
            application::ListLiveDevices{.organization_id = organization};
        if (auto valid = application::validate_cloud_request(request); !valid)
            return std::unexpected(std::move(valid.error()));
        const auto& worker = session->worker_authorization();
        if (!worker)
            return std::unexpected(unauthorized());
        // Like the window's own calls, a token about to run out is renewed first; the renewal
        // publishes the new token for the worker.
        (void)session->fresh_access_token();
        auto authorized = worker->authorization_source()->authorize(Json());
        if (!authorized)
            return std::unexpected(std::move(authorized.error()));
        // The request belongs to one sign-in. If generation 4 is expected and the source now
        // authorizes as 5, the call ends with a revision conflict before a job is started.
        if (authorized->authorization_generation != expected_generation)
            return std::unexpected(ApplicationError::revision_conflict(
                expected_generation, authorized->authorization_generation));
        const application::CloudCatalogWorkerRequest call{
            .endpoint = authorized->endpoint,
            .access_token = std::move(authorized->access_token),
            .authorization_generation = authorized->authorization_generation,
            .request = request,
            .staging_path = std::nullopt};
        // Ends with the sign-in, or when the connect is cancelled.
        const application::JobToken token = application::JobToken::child(authorized->token);
        auto future =
            run_on_service(link, {.request = {"cloud_catalog", "", application::to_json(call)},
                                  .sources = {},
                                  .token = token,
                                  .hold = link.service.hold(),
                                  .preparation = {},
                                  .completion_hook = {},
                                  .attachment = {},
                                  .reserve_sources = false});
        while (future.wait_for(cancel_poll) != std::future_status::ready) {
            if (cancelled.is_cancelled()) {
                // Cancelling the job token tells the job to stop; the function returns without
                // waiting for it to do so.
                token.cancel();
                return std::unexpected(application::job_cancelled_error());
            }
        }
        RunOutcome outcome = future.get();
        if (!outcome)
            return std::unexpected(std::move(outcome.error()));
        // A run can complete and still carry an error in its result, so both levels are tested
        // before the value is handed on.
        if ((*outcome)->error)
            return std::unexpected(*(*outcome)->error);
        return (*outcome)->value;
    };
}

}  // namespace kelvanor::desk::live_telemetry
