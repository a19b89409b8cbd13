#pragma once
// The window's side of device downloads: a link of a launch starts a job (or shows why it
// cannot), the job shows itself as a notification of the main window with its progress and a
// Cancel button, then how it ended, and its finished file opens through the root view as a
// device download.

#include <string_view>

#include "kelvanor-desk-model/device_download/device_downloads.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* download_cancel_button_id = "cancel-device-download";
inline constexpr const char* download_progress_id = "device-download-progress";
inline constexpr const char* download_result_id = "device-download-result";

// The notification's content for the job as it stands.
kui::AnyElement download_job_content(const kui::Entity<DownloadJob>& job, kui::App& app);

// Starts the download a link asks for; a link that does not check out is one notification with
// the reason. A second link for an address still downloading does nothing.
void run_device_download_job(std::string_view link, kui::WeakEntity<root::Root> root,
                             kui::WindowHandle main_window, kui::App& app);
// The same for a link already checked.
void start_device_download_job(const application::DeviceOutingLink& link,
                               kui::WeakEntity<root::Root> root, kui::WindowHandle main_window,
                               kui::App& app, DeviceHttpTimeouts timeouts = {});

}  // namespace kelvanor::desk
