/*
 * Keeps one live attach service as an app global and starts device attachments through it.
 * Attaching needs an installed service and an enabled session; it begins the attachment first and
 * then adds an outing fed by the handle's events and token. Installing and uninstalling both
 * retire the service in place, so that its runner is not torn down by the caller.
 */
#include "kelvanor-desk/live_telemetry/live_attach.hpp"

#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

namespace kelvanor::desk::live_telemetry {

namespace {
struct LiveAttachServiceGlobal {
    std::shared_ptr<LiveAttachService> service;
};
// The installed attachments go off the UI thread: their tasks stop, and their runner ends on
// the background executor.
void retire_live_attach(kui::App& app) {
    if (!app.has_global<LiveAttachServiceGlobal>())
        return;
    // The global stays, but with an empty pointer: live_attach_service then gives null, and a
    // second retirement returns early.
    std::shared_ptr<LiveAttachService> service =
        std::move(app.global_mut<LiveAttachServiceGlobal>().service);
    if (!service)
        return;
    // Dropped at once, which hands the runner to the background executor.
    live::LiveConnectAttempt retired =
        retiring_live_attach(std::move(service->runner), &app.background());
}

}  // namespace

void install_live_attach(kui::App& app, LiveLinkSettings settings) {
    // Must come before the new global is set. Merely replacing the old service could drop the
    // runner's last reference here, and its destructor joins every task thread.
    retire_live_attach(app);
    auto runner = std::make_shared<LiveAttachRunner>(std::move(settings));
    auto service = std::make_shared<LiveAttachService>(LiveAttachService{
        .runner = runner,
        .context = live_connect_context(runner, std::make_shared<LiveSessionRegistry>())});
    app.set_global(LiveAttachServiceGlobal{std::move(service)});
}

void uninstall_live_attach(kui::App& app) {
    retire_live_attach(app);
}

const LiveAttachService* live_attach_service(const kui::App& app) {
    const auto* global = app.try_global<LiveAttachServiceGlobal>();
    return global ? global->service.get() : nullptr;
}

std::expected<kui::Entity<LoadedOuting>, std::string> attach_live_device(
    kui::App& app, const application::LiveDevice& device, const std::string& organization,
    bool following) {
    const LiveAttachService* service = live_attach_service(app);
    if (service == nullptr || !service->runner->session()->enabled())
        return std::unexpected(cloud_unavailable_message);
    // The authorization generation is read at the moment of the call and goes along with the
    // request. No outing exists yet, so a failure here leaves nothing to remove.
    auto handle = begin_live_attach(service->context, device, organization, live_wake_signal(app),
                                    service->context.authorization_generation());
    if (!handle)
        return std::unexpected(std::move(handle.error()));
    auto origin = std::make_shared<const LiveOrigin>(
        LiveOrigin{organization, device.device_id, device.logical_session_id});
    return add_live_outing(app, device.device_name, std::move(handle->events),
                           std::move(handle->token), std::move(origin), following);
}

bool is_live_device_added(const kui::App& app, const std::string& logical_session_id) {
    const LiveAttachService* service = live_attach_service(app);
    // Without a service the answer is false, not an error.
    return service != nullptr && is_live_session_added(service->context, logical_session_id);
}

}  // namespace kelvanor::desk::live_telemetry
