#pragma once
// The desktop program's cloud state, held app-wide as an entity: the runtime it talks through,
// the signed-in account, the uploads in flight with their notifications, and the browser's
// collections and filters. Its operations run on the UI thread inside an update of the entity;
// commands to the runtime are posted and never awaited.

#include "kelvanor-desk/orsolt_cloud/cloud_notifications.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "kelvanor-desk/orsolt_cloud/collection_browse_state.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_requests.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/window.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvanor::desk {

class OrsoltCloud;
using OrsoltCloudEntity = kui::Entity<OrsoltCloud>;

// The runtime asked which of the detected laps an upload is to add.
struct PendingLapChoice {
    std::string token;
    std::vector<std::string> candidate_laps;
};

// Progress of running transfers by resource, read by the collection rows.
struct TransfersRegistry {
    std::map<CloudResourceIdentity, float> percent_by_resource;
};

// Emitted by the cloud state.
struct CloudUploadFinished {
    CloudResourceIdentity resource;
};
struct CloudSessionChanged {};

struct CloudOperationNotice {
    CloudNotificationContent content;
};

// The dialog data that the outing and laps upload views are made from.
struct OutingDialogData {
    std::vector<OrganizationRef> teams;
    std::optional<std::string> active_team_id;
    std::uint64_t session_counter = 0;
};

class OrsoltCloud {
  public:
    OrsoltCloud();

    // ---- runtime and session ----
    std::shared_ptr<CloudRuntime> runtime;  // null when the runtime could not start
    std::optional<CloudAccount> account;
    std::optional<std::string> switching_team_id;  // a team switch still loading
    bool signed_out = false;
    bool session_reset = false;
    std::optional<std::string> status_text;

    // ---- uploads and operations ----
    std::map<std::uint64_t, CancelFlag> running_uploads;
    std::deque<std::uint64_t> upload_queue;  // oldest first
    std::uint64_t last_upload_id = 0;
    std::optional<PendingLapChoice> pending_lap_choice;
    std::set<std::size_t> lap_choice_selection;
    std::map<std::uint64_t, CloudOperationNotice> operation_notifications;
    // The window whose root shows the operations' notifications.
    std::optional<kui::WindowHandle> notification_window;
    std::optional<kui::Entity<TransfersRegistry>> transfers;

    // ---- browser ----
    std::array<CollectionBrowseState, collection_count> collections;

    // Uploads can start: no session flag set, no team switch loading, the runtime running, and
    // an account with at least one team.
    bool upload_ready() const;

    void confirm_lap_upload(LapHandle lap, UploadExtras extras, kui::Window& window,
                            kui::Context<OrsoltCloud>& cx);
    void confirm_track_upload(TrackUploadRequest request, kui::Window& window,
                              kui::Context<OrsoltCloud>& cx);
    void confirm_outing_upload(kui::WeakEntity<LoadedOutingView> outing, UploadExtras extras,
                               kui::Window& window, kui::Context<OrsoltCloud>& cx);
    void cancel_upload(std::uint64_t upload_id, kui::Context<OrsoltCloud>& cx);
    void complete_upload(CloudResourceIdentity resource, kui::Context<OrsoltCloud>& cx);

    // ---- upload starts ----
    void start_lap_upload(LapUploadRequest request, OrganizationRef team,
                          kui::Context<OrsoltCloud>& cx);
    void start_file_upload(std::uint8_t kind, TrackUploadRequest request, OrganizationRef team,
                           kui::Context<OrsoltCloud>& cx);
    void start_files_upload(FilesUpload upload, kui::Context<OrsoltCloud>& cx);
    std::optional<OutingDialogData> outing_dialog_data() const;

    // ---- operation notifications ----
    std::string operation_label(std::uint64_t id, std::string default_label) const;
    void show_operation_status(std::uint64_t id, CloudNotificationContent content,
                               kui::Context<OrsoltCloud>& cx);

  private:
    // A new upload id, queued, with a fresh cancel flag.
    std::pair<std::uint64_t, CancelFlag> register_upload();
    void show_notification(std::uint64_t id, kui::App& app);
};

}  // namespace kelvanor::desk
