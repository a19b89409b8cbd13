/*
 * Finds the analysis service the app can reach and runs coroutines against it on the executor
 * paired with it. Work started through run_with_analysis_service is detached, while a native
 * import goes through spawn_worker_task and hands its caller a task. Both depend on app globals
 * being set beforehand.
 */
#include "kelvanor-desk/files_panel/worker_jobs.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"

namespace kelvanor::desk {

std::optional<AnalysisLink> analysis_link(const kui::App& app) {
    // An AnalysisLink set as a global wins over the bridge. The bridge serves only when both its
    // analysis and its host are set, as the link needs an executor and a service.
    if (const auto* given = app.try_global<AnalysisLink>())
        return *given;
    if (const auto* bridge = app.try_global<ApplicationBridge>();
        bridge && bridge->analysis && bridge->host)
        return AnalysisLink{bridge->host->executor(), *bridge->analysis};
    return std::nullopt;
}

std::shared_ptr<const application::Responsiveness> assistant_access_gate(const kui::App& app) {
    const auto* bridge = app.try_global<ApplicationBridge>();
    return bridge ? bridge->responsiveness : nullptr;
}

application::Task<std::expected<std::shared_ptr<const application::AnalysisResult>,
                                application::ApplicationError>>
run_worker_job(application::AnalysisService service, application::JobRequest job,
               application::Uuid client) {
    if (client.is_nil())
        co_return co_await service.run(std::move(job), client);
    // The token is copied out first because the call below also moves job, and C++ fixes no order
    // between evaluating the arguments.
    const application::JobToken token = job.token;
    co_return co_await service.run_for_client(client, token, std::move(job));
}

bool run_with_analysis_service(
    kui::App& app, std::function<application::Task<void>(application::AnalysisService)> job) {
    const std::optional<AnalysisLink> link = analysis_link(app);
    if (!link)
        return false;
    // The closure owns the job and its own copy of the service. Nothing reports back: true means
    // the job was handed to the executor, not that it finished.
    asio::co_spawn(
        link->executor,
        [job = std::move(job), service = link->service]() -> application::Task<void> {
            co_await job(service);
        },
        asio::detached);
    return true;
}

std::optional<BackgroundTask<NativeImportOutcome>> spawn_native_import(
    kui::App& app, NativeImportRequest request) {
    return spawn_worker_task<NativeImportOutcome>(
        app,
        [request = std::move(request)](application::AnalysisService service, application::JobToken)
            -> application::Task<NativeImportOutcome> {
            co_return co_await prepare_native_import(service, request);
        });
}

}  // namespace kelvanor::desk
