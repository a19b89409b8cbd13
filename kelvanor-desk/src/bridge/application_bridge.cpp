#include "kelvanor-desk/bridge/application_bridge.hpp"

#include "kelvanor-application/command_jobs/commands_feature.hpp"
#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/state/state_feature.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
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
    auto tracker = application::Responsiveness::create();
    tracker->set_assistant_access(start.assistant_access);
    auto publication = application::Publication::create();
    auto jobs = std::make_shared<application::CommandJobRegistry>();
    auto registry = build_operation_registry(tracker, publication, jobs);
    if (!registry) {
        return std::unexpected(registry.error());
    }
    auto context =
        application::ApplicationServiceContext::create(tracker, *registry, publication, jobs);
    kui::ForegroundExecutor* ui = &app.foreground();
    std::shared_ptr<ApplicationServiceHost> host = ApplicationServiceHost::start(
        context, std::move(start.endpoint_name),
        [ui](std::function<void()> work) { ui->post(std::move(work)); });
    app.set_global(ApplicationBridge{
        .responsiveness = tracker,
        .publication = publication,
        .main_window = main_window,
        .host = std::move(host),
    });
    return {};
}

void stop_application_bridge(kui::App& app) {
    if (app.has_global<ApplicationBridge>()) {
        app.global_mut<ApplicationBridge>().host.reset();
    }
}

}  // namespace kelvanor::desk
