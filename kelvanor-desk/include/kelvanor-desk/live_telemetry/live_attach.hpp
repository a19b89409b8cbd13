#pragma once
// The cloud browser's way to add a live session: while a signed-in cloud session is installed,
// a listed live device becomes a live outing in the files panel, fed by an attach task that
// links to the device until the outing is disconnected, the device moves on or the sign-in
// changes. The browser asks whether a session is added to offer no second Add.

#include <expected>
#include <memory>
#include <string>

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/live_telemetry/live_attach_runner.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr const char* cloud_unavailable_message =
    "Orsolt Cloud is unavailable. Open it in Kelvanor and sign in.";

struct LiveAttachService {
    std::shared_ptr<LiveAttachRunner> runner;
    LiveConnectContext context;
};

// Makes the attachments of `settings.session`; a later install replaces the earlier one (whose
// running attach tasks end).
void install_live_attach(kui::App& app, LiveLinkSettings settings);
void uninstall_live_attach(kui::App& app);
const LiveAttachService* live_attach_service(const kui::App& app);

// Adds `device` (listed under `organization`) as a live outing named after the device; the
// refusal's text otherwise.
std::expected<kui::Entity<LoadedOuting>, std::string> attach_live_device(
    kui::App& app, const application::LiveDevice& device, const std::string& organization,
    bool following = false);

// True while the session is attached under the current sign-in (or the registry is busy).
bool is_live_device_added(const kui::App& app, const std::string& logical_session_id);

}  // namespace kelvanor::desk::live_telemetry
