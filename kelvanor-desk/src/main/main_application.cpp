/*
 * Brings up the running desk in a fixed order: downloads, UI and main window, updater, application
 * bridge, the receiver for later launches, then the workspace and this start's own request. A
 * window or bridge that fails to start ends the program with a fatal error.
 */
#include "kelvanor-desk/main/main_application.hpp"

#include "kelvanor-desk-model/device_download/device_downloads.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/main/desktop_ui.hpp"
#include "kelvanor-desk/main/program_logging.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/updates/updater.hpp"

namespace kelvanor::desk {
namespace {

// Later starts hand their launches to the UI thread, which applies each as this start's own.
std::unique_ptr<SecondaryLaunchReceiver> receive_later_launches(
    platform::OwnerOnlyListener listener, kui::WindowHandle window, kui::App& app) {
    kui::ForegroundExecutor* ui = &app.foreground();
    return std::make_unique<SecondaryLaunchReceiver>(
        std::move(listener), [ui, &app, window](LaunchRequest request) {
            // The listener's callback only posts; the window is touched when the UI thread runs
            // the task. The task holds the app by reference, so the receiver must be gone before
            // the app is.
            ui->post([&app, window, request = std::move(request)] {
                activate_main_window_for_launch(request, window, app);
            });
        });
}

}  // namespace

LaunchedApplication launch_main_application(LaunchContext context, PersistentStorage storage,
                                            kui::App& app) {
    // The session is optional: with none, the UI opens without this step.
    if (context.downloads)
        DeviceDownloads::install(app, std::move(context.downloads));
    auto opened = open_desktop_ui(app, std::move(storage), context.maps);
    if (!opened)
        stop_with_fatal_error("open the main window: " + opened.error());
    const kui::WindowHandle window = *opened;
    register_state_areas(app);
    if (!profiling_viewport())
        start_updater(window, app);
    auto bridge = start_application_bridge(
        app, window,
        BridgeStart{.assistant_access = read_app_settings(app).assistant_access,
                    .endpoint_name = std::move(context.endpoint_name)});
    if (!bridge)
        stop_with_fatal_error(bridge.error());
    // Only the listener is moved out here; the request stays whole in the context, as both steps
    // below still read it.
    LaunchedApplication launched{
        .main_window = window,
        .receiver = receive_later_launches(std::move(context.launch_listener), window, app)};
    // A workspace given on the command line is opened by the request in place of the last one.
    resume_last_workspace(app, window, !launch_opens_workspace(context.request));
    // Comes after the workspace step, so the request meets a workspace store that is already open,
    // whether or not the last workspace was restored.
    activate_main_window_for_launch(context.request, window, app);
    return launched;
}

}  // namespace kelvanor::desk
