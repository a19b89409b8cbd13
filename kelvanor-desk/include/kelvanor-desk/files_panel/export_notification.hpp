#pragma once
// The card that follows an export from its start: while it runs, its progress with a Cancel
// button; when it ends, how it ended and, after success, a Show button for the saved file. The
// card redraws whenever the job moves on.

#include "kelvanor-desk/files_panel/export_job.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* export_progress_id = "export-operation-progress";
inline constexpr const char* export_result_id = "export-operation-result";
inline constexpr const char* cancel_export_button_id = "cancel-export";
inline constexpr const char* export_preparing_status = "Preparing...";

// The card's content for the job as it stands now.
kui::AnyElement export_notification_content(const kui::Entity<ExportJob>& job, kui::App& app);

// Pushes the job's card into the window's notifications.
void show_export_notification(const kui::Entity<ExportJob>& job, kui::WindowHandle window,
                              kui::App& app);

}  // namespace kelvanor::desk
