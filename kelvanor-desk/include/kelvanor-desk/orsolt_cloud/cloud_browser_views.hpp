#pragma once
// Pieces of the cloud browser drawn from the cloud state: the "More current events" button, the
// centred one-line message of its tabs, the current event's timetable, and the dialogs that
// confirm deleting local copies.

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

// Nothing without account data, without a next page of current events, or after a session reset.
std::optional<DialogButton> render_more_current_events_button(const OrsoltCloudEntity& cloud,
                                                              const kui::App& app);

kui::AnyElement render_cloud_message(std::string message);

// The shown current event's timetable: a button per day, in a strip that scrolls sideways when
// the days do not fit the window, and the chosen day's entries, the entry of the session running
// at `now` marked.
kui::AnyElement render_event_schedule(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                      const CachedCurrentEvent& event,
                                      std::chrono::system_clock::time_point now,
                                      kui::Window& window);

struct DeleteDownloadDialogData {
    ManagedDownload download;
    kui::WeakEntity<OrsoltCloud> cloud;
};
struct DeleteAllDownloadsDialogData {
    std::vector<ManagedDownload> items;
    std::string size_text;
    std::size_t count = 0;
    kui::WeakEntity<OrsoltCloud> cloud;
};

DialogForm render_delete_download_dialog(const DeleteDownloadDialogData& data);
DialogForm render_delete_all_downloads_dialog(const DeleteAllDownloadsDialogData& data);

}  // namespace kelvanor::desk
