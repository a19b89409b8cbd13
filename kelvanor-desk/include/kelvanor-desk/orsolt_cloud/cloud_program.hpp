#pragma once
// The cloud browser as the program runs it: the app-wide cloud state with its runtime started
// at once (restoring the stored session), the runtime's reports applied on the UI thread one at
// a time, and the runtime stopped before the UI goes.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_settings.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_file_ready.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::application {
class CloudSession;
}

namespace kelvanor::desk {

class CloudSession;

// The cloud state; its header speaks of the upload views' own handles, kept from the program's.
class OrsoltCloud;
using OrsoltCloudEntity = kui::Entity<OrsoltCloud>;

// Where the cloud is. The program's defaults name the production cloud; a test points them at
// its own server by setting this global before the UI opens.
struct CloudProgramSettings {
    CloudRuntimeSettings runtime;
    // Opens the sign-in page in the user's browser.
    std::function<void(const std::string& url)> open_url;
    // The wait between sign-in polls; none for the runtime's own.
    std::function<void(std::chrono::seconds)> poll_wait;
};

CloudProgramSettings default_cloud_program_settings();

struct ManagedDownloads;
struct ManagedDownloadsEntity {
    kui::Entity<ManagedDownloads> entity;
};

// The app's managed downloads, opened once: read from "managed-cloud-downloads" over the
// downloads folder of the cloud settings (the `CloudProgramSettings` global, else the program's
// own), with what an earlier run left half downloaded cleaned up. The launch opens them before
// the workspace store; the cloud state keeps the same list.
kui::Entity<ManagedDownloads> init_managed_downloads(kui::App& app);

struct OrsoltCloudGlobal {
    OrsoltCloudEntity entity;
};

// Builds the cloud state, starts its runtime and restores the stored session. The settings come
// from the app's `CloudProgramSettings` global when one is set; the operations' notifications
// show in `notification_window`; `open` receives every imported file, as long as the program runs.
using OpenDownloadedFile = std::function<void(const DownloadedFileReady& ready, kui::App& app)>;
void install_orsolt_cloud(kui::App& app, kui::WindowHandle notification_window,
                          OpenDownloadedFile open);
// Stops the runtime's threads; reports still on their way are dropped.
void stop_orsolt_cloud(kui::App& app);
std::optional<OrsoltCloudEntity> orsolt_cloud_entity(const kui::App& app);
// The window's sign-in as the assistant's cloud calls through the analysis worker see it: the
// window's API endpoint and the access token of its sign-in while one lasts. None before the
// cloud is installed, and none when its runtime could not start.
std::shared_ptr<application::CloudSession> assistant_cloud_session(const kui::App& app);
// The cloud session signed in now; none while nobody is signed in or the runtime has stopped.
std::shared_ptr<CloudSession> current_cloud_session(const kui::App& app);

}  // namespace kelvanor::desk
