#include "kelvanor-desk/main/desktop_ui.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/components/pointer_held.hpp"
#include "kelvanor-desk/dialogs/qt_file_chooser.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/lap_details/ui_http_clients.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_attach.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/page/add_dialogs.hpp"
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"
#include "kelvanor-desk/plot/plot_rows.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/shell/application_menu.hpp"
#include "kelvanor-desk/shell/lap_highlight_actions.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/shell/workspace_history_window.hpp"
#include "kelvanor-desk/shell/workspace_hooks.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "kelvanor-desk/video/video_popout.hpp"
#include "orsolt-ui/init.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

// The cloud browser's Add on a live device attaches it under the session signed in now; a new
// sign-in gets attachments of its own. A refusal goes back to the browser, which shows it above
// its device list. The links ask the STUN server and gather on the interfaces of the app's
// `LivePeerSettings` when it holds them, as the cloud's address comes from its settings; the
// built-in public STUN server and every interface otherwise.
void offer_live_device_attach(kui::App& app) {
    app.set_global(LiveAttachHook{
        .begin_live_attach = [](const LiveDevice& device, const std::string& team,
                                kui::App& a) -> std::optional<std::string> {
            const auto session = current_cloud_session(a);
            if (!session)
                return std::string(live_telemetry::cloud_unavailable_message);
            const auto* service = live_telemetry::live_attach_service(a);
            if (!service || service->runner->session() != session) {
                const auto* peer = a.try_global<live::LivePeerSettings>();
                live_telemetry::install_live_attach(
                    a, {.session = session, .peer = peer ? *peer : live::LivePeerSettings{}});
            }
            // A device added from the browser is followed at once, which pauses the video.
            auto added = live_telemetry::attach_live_device(a, device, team, true);
            if (!added)
                return added.error();
            return std::nullopt;
        },
        .is_live_device_added =
            [](const std::string& session, const kui::App& a) {
                return live_telemetry::is_live_device_added(a, session);
            }});
}

// A download opens as a file of the managed downloads folder does, through the main window's
// root view: an outing with its channel configuration and its track check (named and marked as
// the cloud's by the download's record), a track definition as the current, managed track.
void open_download(const std::filesystem::path& path, kui::WindowHandle window, kui::App& app) {
    const auto opened = app.update_window(window, [&](kui::Window& w, kui::App& a) {
        const auto root = root::root_of_window(w, a);
        if (!root)
            return false;
        a.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.open_path(path, w, root::FileOrigin::ManagedDownload, cx);
        });
        return true;
    });
    if (!opened || !*opened)
        telemetry::module_logger("kelvanor_desk::orsolt_cloud")
            ->error("The download {} was not opened: the main window has gone", path.string());
}

// The cloud runtime starts with the main window and stops when it closes; what the browser
// imports opens in the files panel, and a track definition as the current track.
void start_orsolt_cloud(kui::App& app, kui::WindowHandle main_window) {
    install_orsolt_cloud(app, main_window,
                         [main_window](const DownloadedFileReady& ready, kui::App& a) {
                             // An outing that a restored workspace waits for joins it with its
                             // saved options.
                             resume_waiting_cloud_outings(a);
                             if (workspace_restore_loads(a, ready.path))
                                 return;
                             open_download(ready.path, main_window, a);
                         });
    // The signed-in user's downloads are known once the session has connected: the outings a
    // restored workspace waits for may be among them already.
    if (const auto* cloud = app.try_global<OrsoltCloudGlobal>())
        app.observe(cloud->entity,
                    [](const OrsoltCloudEntity&, kui::App& a) { resume_waiting_cloud_outings(a); })
            .detach();  // as long as the program runs
    offer_live_device_attach(app);
    (void)app.update_window(main_window, [](kui::Window& window, kui::App&) {
        window.on_close([](kui::Window&, kui::App& a) {
            live_telemetry::uninstall_live_attach(a);
            stop_orsolt_cloud(a);
        });
    });  // the window has just opened
}

// The desk's own steps of the launch sequence, run by it in their places.
LaunchSteps desktop_launch_steps(const GlobalMapsConfig& maps) {
    return {.keyboard_shortcuts = install_keyboard_shortcuts,
            .application_menu = install_application_menu,
            .maps = [maps](kui::App& a) { a.set_global(maps); },
            .managed_downloads = [](kui::App& a) { (void)init_managed_downloads(a); },
            .live_coordinator = live_telemetry::install_live_coordinator,
            .math_channels = [](kui::App& a) { install_math_channel_registry(a); },
            .first_workspace_layout = basic_layout};
}

}  // namespace

std::expected<kui::WindowHandle, std::string> open_desktop_ui(kui::App& app,
                                                              PersistentStorage storage,
                                                              const GlobalMapsConfig& maps) {
    // Before the widget kit and the views, whose pictures come through it.
    install_http_client(app);
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    // The kit's key bindings come before the shortcuts, which the app-wide state binds first,
    // with the application menu right after them: where a shortcut and a kit binding hold at
    // the same depth, the shortcut is the later and wins.
    orsolt::ui::init_widget_kit(app);
    init_app_globals(app, std::move(storage), desktop_launch_steps(maps));
    install_current_channel_definitions(app);
    install_plot_rows(app);
    install_video_panel(app);
    install_page_add_dialogs(app);
    install_lap_highlight_actions(app);
    install_pointer_held(app);
    apply_appearance_settings(app);
    // Before the window, so that Undo and Redo have their steps from its first keystroke.
    register_history_steps(app);
    install_settings_window(app);
    install_qt_file_dialogs(app);
    register_files_panel_actions(app);
    auto opened = open_main_window(app, main_window_neighbours(app));
    if (!opened) {
        return std::unexpected(opened.error().message);
    }
    start_orsolt_cloud(app, *opened);
    return *opened;
}

namespace {

// Messages of the workspace operations go to the main window; once it is gone they are logged.
void show_workspace_messages_in(kui::App& app, kui::WindowHandle main_window) {
    app.update(app.global<WorkspacesEntity>().entity, [&](Workspaces& workspaces, auto&) {
        workspaces.show_message = [main_window](kui::App& a, const std::string& text) {
            if (!a.find_window(main_window)) {
                telemetry::module_logger("kelvanor_desk::workspaces")->error("window not found");
                return;
            }
            root::show_error_notification(main_window, a, text);
        };
    });
}

}  // namespace

void resume_last_workspace(kui::App& app, kui::WindowHandle main_window, bool restore) {
    install_workspace_hooks(app, main_window);
    if (restore)
        open_last_workspace(app);
    else
        open_store_without_restore(app);
    show_workspace_messages_in(app, main_window);
    attach_workspace_history(app, main_window);
    // The pages and the outings close with the window: the workspace is stored while they are
    // still there.
    (void)app.update_window(main_window, [](kui::Window& window, kui::App&) {
        window.on_close([](kui::Window&, kui::App& a) {
            save_workspace_now(a);
            // The video panel lives with the main window, also when it is shown on its own;
            // closed with the program, its window opens again at the next start.
            suspend_video_popout(a);
        });
    });  // a window already closed was never shown with this workspace
}

}  // namespace kelvanor::desk
