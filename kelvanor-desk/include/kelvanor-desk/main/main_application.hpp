#pragma once
// The desktop program's launch inside its UI, in order: the device downloads, the UI up to its
// main window (desktop_ui.hpp), the updater, the application bridge, the receiver of later
// launches, the last workspace and this start's own request. Nothing is drawn on the way: the
// window's first frame comes after the launch, so it never shows the page the window is built
// with before the workspace replaces it.

#include <memory>
#include <string>

#include "kelvanor-desk-model/device_download/device_download_session.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "kelvanor-desk/launch_request/secondary_launch_receiver.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// What the start settled before the UI, handed to the launch as a whole.
struct LaunchContext {
    platform::OwnerOnlyListener launch_listener;  // where later starts hand their launches over
    LaunchRequest request;                        // what this start opens
    std::shared_ptr<DeviceDownloadSession> downloads{};
    GlobalMapsConfig maps{};
    std::string endpoint_name;  // the assistant's endpoint of this user and installation
};

// What lives as long as the application and ends with its quit.
struct LaunchedApplication {
    kui::WindowHandle main_window{};
    std::unique_ptr<SecondaryLaunchReceiver> receiver;
};

// Stops the program with a fatal error when the main window cannot open or the bridge cannot
// start.
LaunchedApplication launch_main_application(LaunchContext context, PersistentStorage storage,
                                            kui::App& app);

}  // namespace kelvanor::desk
