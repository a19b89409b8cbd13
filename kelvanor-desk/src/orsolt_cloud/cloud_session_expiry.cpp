// What an expired session does to the operations it leaves behind: each ends with its card in
// error, told that the person must sign in again, uploads first and then downloads.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {

void OrsoltCloud::end_operation(std::uint64_t id) {
    running_uploads.erase(id);
    std::erase(upload_queue, id);
    running_downloads.erase(id);
}

void OrsoltCloud::fail_operations_of_expired_session(kui::Context<OrsoltCloud>& cx) {
    const auto fail = [&](std::uint64_t id, std::string label, bool download) {
        show_operation_status(id,
                              {CloudOutcome{.kind = orsolt::ui::NotificationKind::Error,
                                            .label = std::move(label),
                                            .message = session_expired_message,
                                            .download = download}},
                              cx);
    };
    const std::deque<std::uint64_t> uploads = std::exchange(upload_queue, {});
    const std::map<std::uint64_t, RunningDownload> downloads = std::exchange(running_downloads, {});
    running_uploads.clear();
    // The laps offered belonged to an upload of the ended session.
    pending_lap_choice.reset();
    lap_choice_selection.clear();
    for (const std::uint64_t id : uploads)
        fail(id, operation_label(id, "item"), false);
    for (const auto& [id, download] : downloads) {
        if (managed_downloads) {
            cx.app().update(*managed_downloads,
                            [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                                store.clear_in_progress(download.request.key);
                                mcx.notify();
                            });
        }
        fail(id, operation_label(id, download.request.key.resource_id), true);
    }
}

}  // namespace kelvanor::desk
