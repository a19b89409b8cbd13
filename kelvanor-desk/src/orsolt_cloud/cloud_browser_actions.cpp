// What the cloud browser's buttons and selects do to the cloud state: switching and reloading the
// team, paging current events, the selected-laps import progress, uploads picked from its menu
// and clearing the Downloaded Content filters.

#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

std::optional<std::string> OrsoltCloud::team_in_view() const {
    if (switching_team_id)
        return switching_team_id;
    if (account)
        return account->active_team_id;
    return std::nullopt;
}

bool OrsoltCloud::report_is_current(const std::string& organization_id) const {
    return !switching_team_id && account && account->active_team_id == organization_id;
}

void OrsoltCloud::switch_team(std::string team_id, kui::Context<OrsoltCloud>& cx) {
    if (team_in_view() == team_id)
        return;
    switching_team_id = team_id;
    ++discovery_generation;
    live_devices.clear();
    discovery_running = false;
    discovery_started_at.reset();
    chosen_current_event.reset();
    current_event_detail_choice.reset();
    selected_schedule_day.reset();
    for (CollectionBrowseState& collection : collections)
        collection.track_filter_value.reset();
    // The tags and drivers chosen stay until the new team's resources arrive: a switch that
    // fails keeps them.
    collections_event_filter.reset();
    status_text = "Loading team resources\u2026";
    if (runtime)
        runtime->send_command(LoadTeamResources{std::move(team_id)});
    // The session itself goes on: the browser redraws, and the team's resources are to come.
    cx.notify();
}

void OrsoltCloud::forget_tag_and_driver_choices() {
    for (CollectionBrowseState& collection : collections) {
        if (collection.extra_filter)
            *collection.extra_filter = {};
    }
    driver_chosen.reset();
    driver_choice = {};
    driver_options.clear();
    // The outings' event filter offers the team's events: they come with the next team's list.
    // The event chosen stays, as the tracks chosen do, for a session of the same team.
    collections_event_select = filter_select_with_all_choice("All events");
    team_events.clear();
    content_key.clear();  // the local lists offer their tags and drivers again
    // The cloud's track choices were the ended team's: the next team's names stand in.
    cloud_track_options = {};
    online_tracks_key.clear();
}

void OrsoltCloud::reload_team_resources(kui::Context<OrsoltCloud>& cx) {
    if (!runtime)
        return;
    std::optional<std::string> team = team_in_view();
    if (!team) {
        if (std::optional<DownloadScope> scope = download_scope(cx.app()))
            team = scope->team_id;
    }
    runtime->send_command(LoadTeamResources{std::move(team)});
}

void OrsoltCloud::confirm_file_upload(std::uint8_t kind, std::filesystem::path data_file,
                                      std::vector<std::filesystem::path> further_files,
                                      std::optional<std::string> video_choice, kui::Window& window,
                                      kui::Context<OrsoltCloud>& cx) {
    if (kind == upload_kind_track_definition) {
        confirm_track_upload({std::move(data_file), {}}, window, cx);
        return;
    }
    std::optional<OutingDialogData> data = outing_dialog_data();
    if (!data)
        return;
    notification_window = window.handle();
    bool laps = kind == upload_kind_laps;
    FilesUploadDialogData dialog{
        .view = laps ? create_laps_upload_view(*data, window, cx.app())
                     : create_outing_upload_view(*data, window, cx.app()),
        .request = std::make_shared<const FilesUploadRequest>(FileUploadRequest{
            std::move(data_file), std::move(further_files), std::move(video_choice)}),
        .cloud = cx.weak_entity(),
        .title = laps ? "Upload Lap to Cloud" : "Upload Outing to Cloud",
        .element_id = laps ? "upload-lap-to-cloud-confirm" : "upload-outing-to-cloud-confirm"};
    load_upload_choices(dialog.view, host, window, cx.app());
    open_files_upload_dialog(std::move(dialog), window, cx.app());
}

void OrsoltCloud::clear_download_filters(kui::Context<OrsoltCloud>& cx) {
    DownloadFilters& f = download_filters;
    f.type = download_type_all;
    f.event.reset();
    f.user.reset();
    f.team.reset();
    f.track.reset();
    f.search.text.clear();
    f.imported_at = {};
    for (CloudSelect* select : {&f.events, &f.types, &f.users, &f.teams})
        select->select_value("");
    cx.notify();
}

std::vector<ManagedDownload> OrsoltCloud::downloaded_rows(const kui::App& app) const {
    if (!managed_downloads) {
        return {};
    }
    const DownloadFilters& f = download_filters;
    const DownloadedContentFilter filter{.type = f.type,
                                         .user_id = f.user,
                                         .team_id = f.team,
                                         .track = f.track,
                                         .search = f.search.text,
                                         .imported = f.imported_at};
    return downloaded_content_rows(managed_downloads->read(app).downloads, filter, f.sort);
}

std::optional<DialogButton> render_more_current_events_button(const OrsoltCloudEntity& cloud,
                                                              const kui::App& app) {
    const OrsoltCloud& state = cloud.read(app);
    if (!state.account || state.offline || !state.current_events_cursor || state.session_reset)
        return std::nullopt;
    // The page asked for is the one shown when the button was drawn.
    auto on_click = [weak = cloud.downgrade(), query = state.current_events_query,
                     cursor = *state.current_events_cursor](const kui::ClickEvent&, kui::Window&,
                                                            kui::App& a) {
        (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
            if (!s.runtime)
                return;
            s.loading_more = true;
            s.runtime->send_command(LoadMoreCurrentEvents{query, cursor});
            cx.notify();
        });
    };
    return DialogButton{.id = "more-current-events",
                        .label = "More current events",
                        .style = ButtonKind::secondary,
                        .disabled = false,
                        .on_click = std::move(on_click),
                        .state_flag = state.loading_more};
}

kui::AnyElement render_cloud_message(std::string message) {
    // The same colour as the theme's, which is filled from the `muted` token.
    auto text = kui::div()
                    .role(kui::AccessRole::label)
                    .aria_label(kui::SharedString(message))
                    .text_color(design::design_color("muted"));
    // The type role's font settings refine the text's box in place.
    design::apply_type_spec(std::move(text), design::TypeRole::T1);
    auto column = kui::div()
                      .flex()
                      .flex_col()
                      .w(kui::relative(1))
                      .h(kui::relative(1))
                      .items_center()
                      .justify_center();
    return kui::into_any(std::move(column).child(
        std::move(text).child(kui::text(kui::SharedString(std::move(message))))));
}

}  // namespace kelvanor::desk
