// The team confirmations that come before an upload, and the books kept around a running upload:
// cancelling it from its notification and closing it when the runtime reports it finished.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"

namespace kelvanor::desk {

void OrsoltCloud::confirm_lap_upload(LocalUploadSubject lap, kui::Window& window,
                                     kui::Context<OrsoltCloud>& cx) {
    if (!upload_ready())
        return;
    // The lap may have gone since its menu was built: then there is nothing to ask about.
    if (lap.still_present && !lap.still_present(cx.app()))
        return;
    notification_window = window.handle();
    LapUploadRequest request{.subject = std::move(lap), .track_file = upload_track_file(cx.app())};
    if (account->upload_teams.size() == 1) {
        start_lap_upload(std::move(request), account->upload_teams.front(), cx);
        return;
    }
    open_team_confirmation(std::move(request), true, window, cx);
}

void OrsoltCloud::confirm_track_upload(TrackUploadRequest request, kui::Window& window,
                                       kui::Context<OrsoltCloud>& cx) {
    if (!upload_ready())
        return;
    notification_window = window.handle();
    if (account->upload_teams.size() == 1) {
        start_file_upload(upload_kind_track_definition, std::move(request),
                          account->upload_teams.front(), cx);
        return;
    }
    open_team_confirmation(std::move(request), false, window, cx);
}

void OrsoltCloud::open_team_confirmation(TeamUploadRequest request, bool is_lap,
                                         kui::Window& window, kui::Context<OrsoltCloud>& cx) {
    // The dialog keeps the teams as they are now; later account changes do not reach it.
    std::vector<OrganizationRef> teams = account->upload_teams;
    CloudSelect select = team_select_for(teams, account->active_team_id);
    if (!is_lap)
        select.filter_placeholder = "Filter teams";
    kui::Entity<CloudSelect> team_select = cx.app().new_entity_with(std::move(select));
    TeamUploadDialogData data{
        .teams = std::move(teams),
        .team_select = team_select,
        .team_field = team_select_field(team_select, window, cx.app()),
        .cloud = cx.weak_entity(),
        .request = std::make_shared<const TeamUploadRequest>(std::move(request)),
        .title = is_lap ? "Upload Lap to Cloud" : "Upload Track to Cloud",
        .element_id = is_lap ? "upload-lap-to-cloud-confirm" : "upload-track-to-cloud-confirm",
        .is_lap = is_lap};
    open_team_upload_dialog(std::move(data), window, cx.app());
}

void OrsoltCloud::confirm_outing_upload(OutingUploadRequest outing, kui::Window& window,
                                        kui::Context<OrsoltCloud>& cx) {
    if (!upload_ready())
        return;
    std::optional<OutingDialogData> dialog_data = outing_dialog_data();
    if (!dialog_data)
        return;
    notification_window = window.handle();
    // No one-team shortcut: the outing upload always asks.
    FilesUploadDialogData data{
        .view = create_outing_upload_view(*dialog_data, window, cx.app()),
        .request = std::make_shared<const FilesUploadRequest>(std::move(outing)),
        .cloud = cx.weak_entity(),
        .title = "Upload Outing to Cloud",
        .element_id = "upload-outing-to-cloud-confirm"};
    load_upload_choices(data.view, host, window, cx.app());
    open_files_upload_dialog(std::move(data), window, cx.app());
}

void OrsoltCloud::cancel_upload(std::uint64_t upload_id, kui::Context<OrsoltCloud>& cx) {
    auto running = running_uploads.find(upload_id);
    if (running == running_uploads.end())
        return;
    cancel_flag_set(running->second);
    if (auto download = running_downloads.find(upload_id); download != running_downloads.end()) {
        download->second.stage = download_cancelling_status;
        download->second.cancelling = true;
    }

    // The front upload waiting for the person's lap choice is withdrawn from the runtime too;
    // once the choice went, the import stops at its cancel flag.
    if (!upload_queue.empty() && upload_queue.front() == upload_id && pending_lap_choice &&
        !pending_lap_choice->sent) {
        PendingLapChoice choice = std::move(*pending_lap_choice);
        pending_lap_choice.reset();
        lap_choice_selection.clear();
        status_text = "Cancelling upload...";
        if (runtime)
            runtime->cancel_lap_choice(std::move(choice.token));
    }

    if (auto notice = operation_notifications.find(upload_id);
        notice != operation_notifications.end()) {
        if (auto* progress = std::get_if<CloudProgress>(&notice->second.content.state)) {
            progress->message = "Cancelling...";
            progress->cancel_requested = true;
        }
        show_notification(upload_id, cx);
    }
    cx.notify();
}

void OrsoltCloud::complete_upload(CloudResourceIdentity resource, kui::Context<OrsoltCloud>& cx) {
    // The upload is over: no row of its resource shows a running transfer any more.
    if (managed_downloads)
        cx.app().update(*managed_downloads,
                        [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                            std::vector<ManagedResourceKey> finished;
                            for (const ManagedResourceKey& key : store.in_progress)
                                if (key.resource_id == resource.id)
                                    finished.push_back(key);
                            for (const ManagedResourceKey& key : finished)
                                store.clear_in_progress(key);
                            mcx.notify();
                        });
    cx.emit(CloudUploadFinished{std::move(resource)});
}

}  // namespace kelvanor::desk
