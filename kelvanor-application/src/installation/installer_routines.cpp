/*
 * Runs the desktop set-up after an install or update and undoes the file associations before an
 * uninstall. The platform's hook runner is given the arguments and the routines, which then work
 * on the path of the running program. Set-up steps report no failure to their caller: problems are
 * logged or passed over, so one step does not hold up the next.
 */
#include "kelvanor-application/installation/installer_routines.hpp"

#include <string_view>
#include <system_error>

#include "kelvanor-application/assistants/plugin_folders.hpp"
#include "kelvanor-application/features/library_folders.hpp"
#include "kelvanor-platform/file_associations.hpp"
#include "kelvanor-platform/installer_hooks.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::application {
namespace {

constexpr std::string_view log_target = "kelvanor_desk::installer";

void create_track_library_folder() {
    // Without a known library folder there is nothing to create, and set-up goes on.
    if (auto folder = track_library_folder()) {
        std::error_code ignored;  // the library works without it until the user saves a track
        std::filesystem::create_directories(*folder, ignored);
    }
}

void register_for_this_user(const std::filesystem::path& executable) {
    const auto folders = platform::desktop_folders();
    if (!folders) {
        return;
    }
    if (auto registered = platform::register_file_associations(executable, *folders); !registered) {
        telemetry::module_logger(log_target)
            ->warn("Could not register the file types: {}", registered.error().message);
    }
    // Sent even when the registration above failed, since that failure is only logged.
    platform::notify_desktop_of_associations(*folders);
}

void refresh_plugin_folders(const std::filesystem::path& executable) {
    const auto assistants = assistant_plugins_folder();
    const auto runtime = assistant_runtime_folder();
    // Both folders are needed: one holds the packages, the other is handed to each refresh.
    if (!assistants || !runtime) {
        return;
    }
    const struct {
        std::string_view name;
        PluginClient client;
    } families[] = {{"claude", PluginClient::Claude}, {"chatgpt", PluginClient::ChatGpt}};
    for (const auto& family : families) {
        // Each family has its own subfolder, named by the same text the log uses. A failure is
        // logged and the loop goes on to the next family.
        auto refreshed = refresh_assistant_plugins(*assistants / std::string(family.name),
                                                   family.client, executable, *runtime);
        if (!refreshed) {
            telemetry::module_logger(log_target)
                ->error("Could not refresh {} assistant package after app update: {}", family.name,
                        refreshed.error().message);
        }
    }
}

// If the program's own path cannot be found, the routine is skipped without a message.
void run_for_running_program(void (*routine)(const std::filesystem::path&)) {
    if (auto executable = platform::running_executable_path()) {
        routine(*executable);
    }
}

}  // namespace

// Serves installs and updates alike, so each step has to bear being repeated on a machine already
// set up.
void run_set_up_routine(const std::filesystem::path& executable) {
    create_track_library_folder();
    register_for_this_user(executable);
    refresh_plugin_folders(executable);
}

// Takes back only the file associations; the track library and the plugin folders are left in
// place.
void run_removal_routine(const std::filesystem::path& executable) {
    const auto folders = platform::desktop_folders();
    if (!folders) {
        return;
    }
    (void)platform::unregister_file_associations(executable, *folders);  // never fails visibly
    // Comes after the unregistering, so the desktop looks again once the entries have been dealt
    // with.
    platform::notify_desktop_of_associations(*folders);
}

bool run_installer_hooks(std::span<const std::string> arguments) {
    static constexpr platform::InstallerHooks hooks{
        .after_install = [] { run_for_running_program(run_set_up_routine); },
        .after_update = [] { run_for_running_program(run_set_up_routine); },
        .before_uninstall = [] { run_for_running_program(run_removal_routine); },
    };
    return platform::run_installer_hooks(arguments, hooks);
}

}  // namespace kelvanor::application
