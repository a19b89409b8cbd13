#pragma once
// The cloud browser's panel, drawn from the cloud state: the title with the account row (the
// sign-in button, the code to approve while a sign-in waits, or the user with "Sign out"), the
// tab strip, and the tab's content: the collection tables with their Import buttons, "Load more"
// and upload button, the live devices and the downloaded content.

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

class OrsoltCloud;
using application::LiveDevice;

inline constexpr const char* cloud_panel_title = "Orsolt Cloud";

// The live link's entry point, installed by the live view as an app global: the browser's "Add"
// on a live device calls it with the device and the team in view, and shows a refusal it answers
// above the device list. Without it the button is off. `is_live_device_added` tells whether a
// device's logical session is already added, so that its button reads "Added".
struct LiveAttachHook {
    std::function<std::optional<std::string>(const LiveDevice& device, const std::string& team_id,
                                             kui::App& app)>
        begin_live_attach;
    std::function<bool(const std::string& logical_session_id, const kui::App& app)>
        is_live_device_added = nullptr;
};

kui::AnyElement render_cloud_panel(const kui::Entity<OrsoltCloud>& cloud, kui::Window& window,
                                   kui::App& app);

}  // namespace kelvanor::desk
