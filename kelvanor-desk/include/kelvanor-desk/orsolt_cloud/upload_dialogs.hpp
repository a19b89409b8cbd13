#pragma once
// The dialogs that ask which team an upload is for: the lap and track confirmation (a "Team"
// select and "Upload"), and the outing and laps upload views with their confirm builders.

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select_field.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "ui-framework/task.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kelvanor::desk {

class CloudRuntimeHost;
struct UploadChoiceLoad;

// The team choice of a track or a loaded lap, and the wider dialog of a file's upload with its
// event, session, car and track choices.
inline constexpr float team_upload_dialog_width_px = 420;
inline constexpr float files_upload_dialog_width_px = 520;

// A team select over `teams`, the active team chosen, else the first team.
CloudSelect team_select_for(const std::vector<OrganizationRef>& teams,
                            const std::optional<std::string>& active_team_id);

// The kit's select drawn for `team_select`; a choice made in it is stored in `team_select`.
kui::Entity<CloudSelectField> team_select_field(const kui::Entity<CloudSelect>& team_select,
                                                kui::Window& window, kui::App& app);

// Taken when the lap or track confirmation opens; later account changes do not reach it.
struct TeamUploadDialogData {
    std::vector<OrganizationRef> teams;
    kui::Entity<CloudSelect> team_select;
    kui::Entity<CloudSelectField> team_field;  // draws team_select
    kui::WeakEntity<OrsoltCloud> cloud;
    std::shared_ptr<const TeamUploadRequest> request;
    std::string title;
    std::string element_id;
    bool is_lap = false;
};

DialogForm render_team_upload_dialog(const TeamUploadDialogData& data, kui::Window& window,
                                     kui::App& app);
// Start the upload for the chosen team and report true, or report false (the dialog stays open)
// when no team is chosen or the chosen one is not in the dialog's list.
bool confirm_lap_upload_dialog(const TeamUploadDialogData& data, kui::App& app);
bool confirm_track_upload_dialog(const TeamUploadDialogData& data, kui::App& app);

// The body of an outing or laps upload: its team select, further selects, and the runtime
// session it was opened in.
class UploadView {
  public:
    std::uint8_t kind = upload_kind_outing;
    std::vector<OrganizationRef> teams;
    CloudSelect team_select;
    std::optional<kui::Entity<CloudSelectField>> team_field;  // draws team_select
    std::vector<CloudSelect> further_selects;
    // The choices loaded from the cloud while the dialog is open: the track definition the laps
    // are measured against, or the outing's event, session and car.
    std::optional<kui::Entity<UploadSearchSelect>> track_definition_select;
    std::optional<kui::Entity<UploadSearchSelect>> event_select;
    std::optional<kui::Entity<UploadSearchSelect>> session_select;
    std::optional<kui::Entity<UploadSearchSelect>> car_select;
    std::shared_ptr<CloudRuntimeHost> host;
    // The pages of each loaded select's choices, by the select (each holds its running load).
    std::map<kui::EntityId, kui::Entity<PagedChoiceList>> choice_pages;
    std::vector<kui::Subscription> subscriptions;
    std::uint64_t session_counter = 0;

    kui::AnyElement render(kui::Window& window, kui::Context<UploadView>& cx);
    // A team chosen: the team's track definitions or events load again; sessions and cars go.
    void team_changed(kui::Context<UploadView>& cx);
    // An event chosen: its sessions and cars load; none without an event.
    void event_changed(kui::Context<UploadView>& cx);
    // The values chosen in the loaded selects, in the order the upload takes them; an empty
    // value (the first choice) is none.
    std::vector<std::optional<std::string>> loaded_choices(const kui::App& app) const;

  private:
    void load_choices(const kui::Entity<UploadSearchSelect>& select, UploadChoiceLoad load,
                      kui::Context<UploadView>& cx);
};

kui::Entity<UploadView> create_outing_upload_view(const OutingDialogData& data, kui::Window& window,
                                                  kui::App& app);
kui::Entity<UploadView> create_laps_upload_view(const OutingDialogData& data, kui::Window& window,
                                                kui::App& app);

using FilesUploadRequest = std::variant<OutingUploadRequest, FileUploadRequest>;

// The upload the confirmation sends; none when the runtime's session changed since the view
// opened, no team (of the view's list) is chosen, or, for laps, the second select has no choice
// or its first ("No Track Definition").
std::optional<FilesUpload> build_outing_upload(const UploadView& view,
                                               const FilesUploadRequest& request,
                                               std::uint64_t current_session);
std::optional<FilesUpload> build_laps_upload(const UploadView& view,
                                             const FilesUploadRequest& request,
                                             std::uint64_t current_session);

struct FilesUploadDialogData {
    kui::Entity<UploadView> view;
    std::shared_ptr<const FilesUploadRequest> request;
    kui::WeakEntity<OrsoltCloud> cloud;
    std::string title;
    std::string element_id;
};

DialogForm render_files_upload_dialog(const FilesUploadDialogData& data, kui::Window& window,
                                      kui::App& app);
bool confirm_files_upload_dialog(const FilesUploadDialogData& data, kui::App& app);

// Opens the dialog on the window's root.
void open_team_upload_dialog(TeamUploadDialogData data, kui::Window& window, kui::App& app);
void open_files_upload_dialog(FilesUploadDialogData data, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
