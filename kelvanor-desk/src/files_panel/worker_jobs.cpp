#include "kelvanor-desk/files_panel/worker_jobs.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"

namespace kelvanor::desk {

std::optional<AnalysisLink> analysis_link(const kui::App& app) {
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

bool run_with_analysis_service(
    kui::App& app, std::function<application::Task<void>(application::AnalysisService)> job) {
    const std::optional<AnalysisLink> link = analysis_link(app);
    if (!link)
        return false;
    asio::co_spawn(
        link->executor,
        [job = std::move(job), service = link->service]() -> application::Task<void> {
            co_await job(service);
        },
        asio::detached);
    return true;
}

void start_native_import(kui::App& app, NativeImportRequest request, NativeImportDone done) {
    using Outcome = std::expected<PreparedNativeImport, application::ApplicationError>;
    auto shared_done = std::make_shared<NativeImportDone>(std::move(done));
    const bool started = run_with_analysis_service(
        app,
        [&app, request = std::move(request),
         shared_done](application::AnalysisService service) -> application::Task<void> {
            auto prepared =
                std::make_shared<Outcome>(co_await prepare_native_import(service, request));
            app.foreground().post(
                [prepared, shared_done] { (*shared_done)(std::move(*prepared)); });
        });
    if (!started)
        (*shared_done)(std::unexpected(application::ApplicationError::make(
            application::ErrorCode::unavailable, analysis_unavailable_message)));
}

}  // namespace kelvanor::desk
