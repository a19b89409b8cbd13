// The person's pick among the detected laps of a lap upload, as the Laps tab shows them: each
// lap toggled in or out, then the chosen ones sent to the runtime for the upload that waits.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <algorithm>

namespace kelvanor::desk {

void OrsoltCloud::toggle_lap_candidate(std::uint32_t lap_index, kui::Context<OrsoltCloud>& cx) {
    if (!pending_lap_choice || pending_lap_choice->sent) {
        return;
    }
    const auto& offered = pending_lap_choice->lap_indices;
    if (std::ranges::find(offered, lap_index) == offered.end()) {
        return;
    }
    if (!lap_choice_selection.erase(lap_index)) {
        lap_choice_selection.insert(lap_index);
    }
    cx.notify();
}

void OrsoltCloud::import_selected_lap_candidates(kui::Context<OrsoltCloud>& cx) {
    if (!pending_lap_choice || pending_lap_choice->sent || lap_choice_selection.empty()) {
        return;
    }
    // An upload still queued whose cancel is under way takes no laps.
    if (!upload_queue.empty() && !running_uploads.contains(upload_queue.front())) {
        return;
    }
    show_lap_import_progress("Importing selected laps...", cx);
    // While uploads are blocked (connecting, offline, no team) the press sends nothing; the
    // choice stays open for a press once the cloud is ready again.
    if (!upload_ready()) {
        return;
    }
    const std::uint64_t upload_id = upload_queue.front();
    // The chosen laps go in the cloud's own order of them.
    std::vector<std::uint32_t> chosen;
    for (const std::uint32_t lap_index : pending_lap_choice->lap_indices) {
        if (lap_choice_selection.contains(lap_index)) {
            chosen.push_back(lap_index);
        }
    }
    runtime->send_command(ImportLapChoice{.upload_id = upload_id,
                                          .token = pending_lap_choice->token,
                                          .lap_indices = std::move(chosen),
                                          .cancel = running_uploads.at(upload_id)});
    // The laps stay offered, with the choice shown, until the upload ends; the runtime takes
    // one choice per offer, so a second press would only fail the upload.
    pending_lap_choice->sent = true;
    cx.notify();
}

void OrsoltCloud::show_lap_import_progress(std::string message, kui::Context<OrsoltCloud>& cx) {
    if (upload_queue.empty()) {
        register_upload();
    }
    const std::uint64_t id = upload_queue.front();
    show_operation_status(id,
                          {CloudProgress{.label = operation_label(id, "selected laps"),
                                         .message = std::move(message),
                                         .progress = 97}},
                          cx);
}

}  // namespace kelvanor::desk
