#include "kelvanor-desk/bridge/application_bridge.hpp"

#include "kelvanor-application/command_jobs/commands_feature.hpp"
#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/ui_commit_runner.hpp"
#include "kelvanor-application/state/state_feature.hpp"
#include "kelvanor-desk/bridge/foreground_loop.hpp"
#include "kelvanor-desk/bridge/publication_scheduler.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/bridge/state_areas.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::OperationRegistry;

std::expected<void, std::string> register_or_explain(
    OperationRegistry& registry, std::shared_ptr<application::FeatureHandler> handler,
    std::string_view fatal_text) {
    if (auto registered = registry.register_feature(std::move(handler)); !registered) {
        return std::unexpected(std::string(fatal_text) + ": " + registered.error().message);
    }
    return {};
}

}  // namespace

std::expected<std::shared_ptr<OperationRegistry>, std::string> build_operation_registry(
    const std::shared_ptr<application::Responsiveness>& tracker,
    const std::shared_ptr<application::Publication>& publication,
    const std::shared_ptr<application::CommandJobRegistry>& jobs) {
    auto registry = std::make_shared<OperationRegistry>();
    auto steps = {
        register_or_explain(*registry,
                            std::make_shared<application::ResponsivenessFeature>(tracker),
                            "register responsiveness diagnostics"),
        register_or_explain(*registry,
                            std::make_shared<application::StateFeature>(publication, tracker),
                            "register published state"),
        register_or_explain(*registry,
                            std::make_shared<application::CommandsFeature>(jobs, tracker),
                            "register command jobs"),
    };
    for (const auto& step : steps) {
        if (!step) {
            return std::unexpected(step.error());
        }
    }
    return registry;
}

void ApplicationBridge::set_assistant_access(bool enabled, kui::App& app) {
    if (const auto* bridge = app.try_global<ApplicationBridge>()) {
        bridge->responsiveness->set_assistant_access(enabled);
        if (enabled && bridge->publications) {
            bridge->publications->wake();
        }
    }
}

void ApplicationBridge::refresh_main_window(kui::App& app) {
    if (const auto* bridge = app.try_global<ApplicationBridge>()) {
        // A window that has gone needs no frame.
        (void)app.update_window(bridge->main_window,
                                [](kui::Window& window, kui::App&) { window.refresh(); });
    }
}

std::expected<void, std::string> start_application_bridge(kui::App& app,
                                                          kui::WindowHandle main_window,
                                                          BridgeStart start) {
    install_ui_feature_tables(app);
    auto tracker = application::Responsiveness::create();
    tracker->set_assistant_access(start.assistant_access);
    auto publication = application::Publication::create();
    auto jobs = std::make_shared<application::CommandJobRegistry>();
    auto registry = build_operation_registry(tracker, publication, jobs);
    if (!registry) {
        return std::unexpected(registry.error());
    }
    if (auto registered = register_state_features(**registry, app); !registered) {
        return std::unexpected(registered.error());
    }
    add_state_commit_adapters(app);
    auto context =
        application::ApplicationServiceContext::create(tracker, *registry, publication, jobs);
    context->commit_runner = std::make_shared<application::UiCommitRunner>();

    auto publication_jobs = std::make_shared<PublicationJobs>(publication_job_capacity);
    auto scheduler = PublicationScheduler::create(app, publication_jobs, tracker, main_window);
    add_state_publication_recipes(*scheduler);
    scheduler->install_as_publication_requests(app);
    auto commits = ForegroundCommitLoop::create(
        app, std::shared_ptr<ForegroundCommitLoop::Requests>(context, &context->ui_commits),
        tracker, main_window);

    kui::ForegroundExecutor* ui = &app.foreground();
    ServiceHostLinks links{
        .publication_jobs = publication_jobs,
        .publication_room =
            [weak = std::weak_ptr(scheduler)] {
                if (auto scheduler = weak.lock()) {
                    scheduler->wake();
                }
            },
        .commits_waiting =
            [weak = std::weak_ptr(commits)] {
                if (auto loop = weak.lock()) {
                    loop->wake();
                }
            },
    };
    std::shared_ptr<ApplicationServiceHost> host = ApplicationServiceHost::start(
        context, std::move(start.endpoint_name),
        [ui](std::function<void()> work) { ui->post(std::move(work)); }, std::move(links));
    app.set_global(ApplicationBridge{
        .responsiveness = tracker,
        .publication = publication,
        .main_window = main_window,
        .publications = scheduler,
        .commits = commits,
        .host = std::move(host),
    });
    add_library_publication_recipe(app, *scheduler);
    schedule_first_state_publications(app, *scheduler);
    return {};
}

void stop_application_bridge(kui::App& app) {
    if (app.has_global<ApplicationBridge>()) {
        auto& bridge = app.global_mut<ApplicationBridge>();
        bridge.host.reset();
        if (bridge.commits) {
            bridge.commits->stop();
        }
    }
}

}  // namespace kelvanor::desk
