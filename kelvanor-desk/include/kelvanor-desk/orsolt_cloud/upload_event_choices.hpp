#pragma once
// The event choices of the outing upload dialog, asked of the cloud off the UI thread while the
// dialog is open.

#include "ui-framework/entity.hpp"
#include "ui-framework/window.hpp"

#include <memory>
#include <string>

namespace kelvanor::desk {

class UploadView;
class CloudRuntimeHost;

// Gives the outing upload view an event select and fills it with the first page of the team's
// events; a failure leaves the select empty and is logged.
void load_upload_event_choices(const kui::Entity<UploadView>& view,
                               std::shared_ptr<CloudRuntimeHost> host, std::string team_id,
                               kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
