#include "kelvanor-desk/main/desktop_program.hpp"
#include "kelvanor-desk/updates/update_installer.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include <spdlog/spdlog.h>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk-model/device_download/device_download_session.hpp"
#include "kelvanor-desk-model/device_download/device_downloads.hpp"
#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "kelvanor-desk/launch_request/single_instance.hpp"
#include "kelvanor-desk/main/command_line.hpp"
#include "kelvanor-desk/main/design_gallery.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/main/main_application.hpp"
#include "kelvanor-desk/main/program_logging.hpp"
#include "kelvanor-desk/main/quit_signals.hpp"
#include "kelvanor-desk/main/startup_timing.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::chrono::seconds quit_flush_deadline{2};
constexpr std::chrono::seconds video_release_patience{2};

// What the start settles before the UI runs, handed to it as a whole.
struct DesktopLaunch {
    StartupTiming timing;
    LaunchContext context;
};

// A path given relative to the folder the program was started in names a file there.
LaunchRequest initial_launch_request(Cli& cli) {
    LaunchRequest request{.files = std::move(cli.telemetry_files),
                          .urls = std::move(cli.open_urls),
                          .track = std::move(cli.track)};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? request : with_absolute_paths(std::move(request), folder);
}

// The program's own file and the identity of this user and installation.
struct ApplicationIdentity {
    std::filesystem::path executable;
    std::string identity;
};

ApplicationIdentity application_identity() {
    auto executable = platform::running_executable_path();
    if (!executable) {
        stop_with_fatal_error("application executable path: " + executable.error().message);
    }
    if (!executable->has_parent_path()) {
        stop_with_fatal_error("application directory");
    }
    auto identity = application::ipc_endpoint_name(executable->parent_path());
    if (!identity) {
        stop_with_fatal_error("current-user application identity: " + identity.error().message);
    }
    return {*executable, *identity};
}

// Quits the way the program's Quit does: the main window's position is kept first, since
// quitting closes no window on the way.
void quit_desktop_program(kui::App& app, kui::WindowHandle main_window) {
    save_workspace_now(app);
    (void)app.update_window(main_window, [](kui::Window& window, kui::App& a) {
        remember_main_window_position(window, a);
    });  // already closed: its close stored it
    app.quit();
}

// What a quit signal reaches: the running UI. A signal that comes while the UI is still starting
// is kept and delivered as soon as the UI can take it.
struct QuitTarget {
    std::mutex mutex;
    std::function<void()> quit;
    bool requested = false;

    void set(std::function<void()> target) {
        std::lock_guard lock(mutex);
        quit = std::move(target);
        if (quit && requested) {
            quit();
        }
    }
    void request() {
        std::lock_guard lock(mutex);
        requested = true;
        if (quit) {
            quit();
        }
    }
};

// Runs the UI until it quits; returns the exit status.
int run_main_application(DesktopLaunch launch, PersistentStorage storage, QuitTarget& quit_target) {
    // Declared before the App so that it ends after it: the App's values still hold what was
    // made on the service host's loop.
    std::shared_ptr<ApplicationServiceHost> stopped_service;
    kui::App app;
    kui::ForegroundExecutor* ui = &app.foreground();
    launch.timing.kit_ready = StartupTiming::Clock::now();
    LaunchedApplication launched =
        launch_main_application(std::move(launch.context), std::move(storage), app);
    const kui::WindowHandle window = launched.main_window;
    launch.timing.window_opened = StartupTiming::Clock::now();
    app.draw_windows();
    launch.timing.first_frame = StartupTiming::Clock::now();
    // For the start-up benchmark, which reads it while the program runs.
    spdlog::debug("{}", launch.timing.describe());
    spdlog::default_logger()->flush();
    quit_target.set(
        [ui, &app, window] { ui->post([&app, window] { quit_desktop_program(app, window); }); });
    app.run();
    DeviceDownloads::clean_up(app);  // cancels what still downloads and removes its files
    stop_orsolt_cloud(app);          // a quit closes no window: the cloud's threads end here
    // Each clip's worker lets go of its video file before the program goes on to end.
    if (!close_video_panel(app, video_release_patience))
        spdlog::warn("A video worker was still running when the program ended");
    save_workspace_on_quit(app);  // the window may have been closed rather than quit
    quit_target.set(nullptr);
    launched.receiver.reset();
    stopped_service = stop_application_bridge(app);
    // A release that waits is installed by its installer once this process has exited.
    install_update_on_quit(app, detached_installer_launcher());
    return 0;
}

}  // namespace

int run_desktop_program(std::span<const std::string> arguments) {
    StartupTiming timing;
    start_program_logging(std::chrono::system_clock::now(), log_folder_candidates());
    auto cli = parse_command_line(arguments);
    if (!cli) {
        std::FILE* stream = cli.error().to_standard_output() ? stdout : stderr;
        std::fputs(cli.error().text.c_str(), stream);
        std::fflush(stream);
        return cli.error().status;
    }
    if (cli->design_gallery) {
        return run_design_gallery();
    }
    const GlobalMapsConfig maps = GlobalMapsConfig::from_cli(
        cli->maps_proxy_url, cli->maps_cache_size_mb, cli->maps_tile_rate_limit_per_minute,
        cli->maps_metadata_rate_limit_per_minute, cli->disable_satellite_map);
    LaunchRequest request = initial_launch_request(*cli);
    // Before any thread starts, so that every thread leaves the quit signals to this one.
    QuitTarget quit_target;
    QuitSignals signals([&quit_target] { quit_target.request(); });
    const auto [executable, identity] = application_identity();
    configure_persistence_root(executable, identity);
    auto claimed = claim_single_instance(request, identity);
    if (!claimed) {
        stop_with_fatal_error(claimed.error());
    }
    if (auto* forwarded = std::get_if<LaunchForwarded>(&*claimed)) {
        if (forwarded->on_first_offer) {
            spdlog::warn("Instance already running, forwarding and quitting");
        }
        return 0;
    }
    DesktopLaunch launch{.timing = timing,
                         .context = {.launch_listener = std::move(
                                         std::get<PrimaryInstance>(*claimed).launch_listener),
                                     .request = std::move(request),
                                     .maps = maps,
                                     .endpoint_name = identity}};
    // A staging folder that is not safe to write (a link planted in the temporary folder among
    // them) stops the start: downloads would otherwise land wherever the link points.
    auto downloads = create_device_download_session(platform::temporary_folder());
    if (!downloads) {
        stop_with_fatal_error(downloads.error());
    }
    launch.context.downloads = std::move(*downloads);
    launch.timing.instance_claimed = StartupTiming::Clock::now();
    PersistentStorage storage = PersistentStorage::load();
    launch.timing.persisted_state_read = StartupTiming::Clock::now();
    const int status = run_main_application(std::move(launch), std::move(storage), quit_target);
    if (!PreferencesWriter::shared().flush_with_deadline(quit_flush_deadline)) {
        spdlog::error("The preferences were not saved in time on app quit");
    }
    return status;
}

}  // namespace kelvanor::desk
