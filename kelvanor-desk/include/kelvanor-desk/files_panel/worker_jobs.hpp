#pragma once
// Work the files panel hands to the analysis worker runs on the application service's loop,
// through its analysis job service; the outcome comes back on the UI thread.

#include <functional>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Where worker jobs run when it is set (tests set it); else the application bridge's service.
struct AnalysisLink {
    asio::any_io_executor executor;
    application::AnalysisService service;
};

// The loop and service worker jobs run on now; none when the program runs no analysis service.
std::optional<AnalysisLink> analysis_link(const kui::App& app);

// Admits the job for `client` and waits for its result. The program's own work (the nil client)
// runs as it is; an assistant client's is refused once its token is cancelled, before admission.
application::Task<std::expected<std::shared_ptr<const application::AnalysisResult>,
                                application::ApplicationError>>
run_worker_job(application::AnalysisService service, application::JobRequest job,
               application::Uuid client);

// Spawns `job` on the loop with the service; false when the program runs no analysis service.
bool run_with_analysis_service(
    kui::App& app, std::function<application::Task<void>(application::AnalysisService)> job);

// `job` against the analysis service, started on its loop now, as a background task of the
// app's pool: the task's result is the job's answer, offered on the pool, and the task ends
// without one when the loop drops the job before it answers (the service stopped); `completed`
// hears of either. Dropping the task cancels its token, which the job is given. None when the
// program runs no analysis service.
template <class T>
std::optional<BackgroundTask<T>> spawn_worker_task(
    kui::App& app,
    std::function<application::Task<T>(application::AnalysisService, application::JobToken)> job,
    typename BackgroundTask<T>::Completed completed = {}) {
    const std::optional<AnalysisLink> link = analysis_link(app);
    if (!link)
        return std::nullopt;
    return BackgroundTask<T>::spawn_elsewhere(
        app.background(),
        [&link, &job](application::JobToken token, BackgroundDelivery<T> deliver) {
            asio::co_spawn(
                link->executor,
                [job = std::move(job), service = link->service, token,
                 deliver]() -> application::Task<void> {
                    // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
                    auto answering = job(service, token);
                    T answer = co_await std::move(answering);
                    deliver(std::move(answer));
                },
                asio::detached);
        },
        std::move(completed));
}

// The assistant access gate the assistant's worker jobs run under: their waits end once access is
// switched off. None when the program runs no application bridge.
std::shared_ptr<const application::Responsiveness> assistant_access_gate(const kui::App& app);

inline constexpr const char* analysis_unavailable_message = "The analysis worker is unavailable.";

}  // namespace kelvanor::desk
