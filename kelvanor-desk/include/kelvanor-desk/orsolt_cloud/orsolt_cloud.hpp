#pragma once
// The desktop program's cloud state, held app-wide as an entity: the runtime it talks through,
// the signed-in account, the uploads in flight with their notifications, and the browser's
// collections and filters. Its operations run on the UI thread inside an update of the entity;
// commands to the runtime are posted and never awaited.

#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_notifications.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session_commands.hpp"
#include "kelvanor-desk/orsolt_cloud/collection_browse_state.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_content_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_file_ready.hpp"
#include "kelvanor-desk/orsolt_cloud/live_device_search.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_requests.hpp"

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/entity.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orsolt::api {
struct ResourceQuery;
}  // namespace orsolt::api

namespace kelvanor::desk {

class OrsoltCloud;
class CloudRuntimeHost;
class EventFilterSelector;
using OrsoltCloudEntity = kui::Entity<OrsoltCloud>;

// The tabs of the cloud browser, by their fixed numbers.
enum class CloudTab : std::uint8_t {
    track_definitions = 0,
    laps = 1,
    outings = 2,
    current_event = 3,
    live_devices = 4,
    downloaded_content = 6
};

// What a collection's first page was asked with.
struct CollectionQuery {
    std::string team_id;
    std::optional<std::string> search;
    std::string sort;
    bool descending = true;
    std::vector<std::string> tags{};
    std::optional<std::string> track_id{};
    std::optional<std::string> event_id{};  // outings only
    std::optional<std::string> driver{};    // outings only
    std::optional<std::string> from{};      // the start of the first UTC day
    std::optional<std::string> to{};        // the end of the last UTC day
};

// The cloud's list query of a collection's first page, 100 at a time.
orsolt::api::ResourceQuery resource_query_of(const CollectionQuery& asked);

// The runtime asked which of the detected laps an upload is to add: the laps' labels and the
// indices the cloud knows them by, in the cloud's order.
struct PendingLapChoice {
    std::string token;
    std::vector<std::string> candidate_laps;
    std::vector<std::uint32_t> lap_indices{};
    // The chosen laps went to the runtime: the laps stay on show until the upload ends, but
    // the choice is made once.
    bool sent = false;
};

// What the cloud offers to filter a collection of a team by: its tracks, tags and drivers
// (drivers for outings only).
struct CollectionFilterChoices {
    std::string team_id;
    std::vector<CloudSelectOption> tracks;
    std::vector<std::string> tags;
    std::vector<CloudSelectOption> drivers;
};

// Emitted by the cloud state.
struct CloudUploadFinished {
    CloudResourceIdentity resource;
};
// What changed of the session, as the cloud state announces it to whoever shows the session.
namespace session_change {
struct SignedOut {};
struct Expired {};
struct NotRestored {
    std::string message;
};
struct Unreadable {};
struct SignInFailed {
    std::string message;
};
// A browser sign-in began, waits for approval with a new code, or was cancelled.
struct AuthorizationChanged {};
struct Authenticated {
    std::string user_id;
    std::string display_name;
    bool restored = false;  // from the stored session, not a sign-in of now
};
}  // namespace session_change
using CloudSessionChange =
    std::variant<session_change::SignedOut, session_change::Expired, session_change::NotRestored,
                 session_change::Unreadable, session_change::SignInFailed,
                 session_change::AuthorizationChanged, session_change::Authenticated>;
struct CloudSessionChanged {
    CloudSessionChange change;
};

struct CloudOperationNotice {
    CloudNotificationContent content;
    // The card's view while a card shows the operation, and the window it shows in.
    std::optional<kui::Entity<CloudOperationView>> view;
    std::optional<kui::WindowHandle> shown_in;
    // The person closed the operation's card.
    bool dismissed = false;
};

using application::LiveDevice;

inline constexpr std::uint8_t download_type_all = 3;

// The Downloaded Content tab's filters.
struct DownloadFilters {
    std::uint8_t type = download_type_all;  // 0 track definitions, 1 laps, 2 outings, 3 all
    std::optional<std::string> event;
    std::optional<std::string> user;
    std::optional<std::string> team;
    std::optional<std::string> track;
    SearchInput search{.placeholder = "Search downloaded content", .text = ""};
    DownloadedContentSort sort;
    DateRangeFilterState imported_at;
    CloudSelect events = filter_select_with_all_choice("All events");
    CloudSelect types = filter_select_with_all_choice("All types");
    CloudSelect users = filter_select_with_all_choice("All users");
    CloudSelect teams = filter_select_with_all_choice("All teams");
    CloudSelect tracks = filter_select_with_all_choice("All tracks");
};

// Whose content the browser shows.
struct DownloadScope {
    std::string environment;
    std::string user_id;
    std::string team_id;
    std::string user_name;
    std::string team_name;
};

// A cloud resource that a saved workspace refers to.
struct CloudReference {
    std::string environment;
    std::string team_id;
    ManagedResourceKind kind = ManagedResourceKind::TrackDefinition;
    std::string resource_id;
    std::string name;
};

struct ResolvedLocalCopy {
    std::filesystem::path path;
};
struct ResolvedRequested {
    ManagedDownloadRequest request;
};
struct ResolvedUnavailable {};
struct ResolvedNotApplicable {};
using CloudReferenceResolution =
    std::variant<ResolvedLocalCopy, ResolvedRequested, ResolvedUnavailable, ResolvedNotApplicable>;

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
    // The runtime's threads: the session loop and the job thread. Null in a state without them.
    std::shared_ptr<CloudRuntimeHost> host;
    // A browser sign-in runs: the panel shows its progress and no sign-in button.
    bool signing_in = false;
    // The sign-in the person began last: what commands begun before it still report belongs to
    // the session it replaces, and is not applied.
    std::uint64_t sign_in_begun = 0;
    std::optional<CloudAccount> account;
    std::optional<std::string> switching_team_id;  // a team switch still loading
    // No usable session (signed out, expired or unreadable) until the runtime reports a
    // signed-in account: the browser shows local content, and no row is offered for import.
    bool connecting = false;
    // Orsolt Cloud cannot be used (the stored session could not be restored, or a command
    // failed) until the next signed-in account: the browser shows only local content, and only
    // resources with a local copy can be imported.
    bool offline = false;
    bool session_reset = false;
    std::optional<std::string> status_text;
    // The code a sign-in waits for the user to approve in the browser.
    std::optional<AuthorizationPending> authorization_pending;

    // ---- uploads and operations ----
    std::map<std::uint64_t, CancelFlag> running_uploads;
    std::deque<std::uint64_t> upload_queue;  // oldest first
    std::uint64_t last_upload_id = 0;
    std::optional<PendingLapChoice> pending_lap_choice;
    std::set<std::uint32_t> lap_choice_selection;  // the chosen laps' indices in the cloud
    std::map<std::uint64_t, CloudOperationNotice> operation_notifications;
    // The window whose root shows the operations' notifications.
    std::optional<kui::WindowHandle> notification_window;

    // ---- browser ----
    CloudTab tab = CloudTab::current_event;
    std::array<CollectionBrowseState, collection_count> collections;
    // What the cloud gave for each collection of the team in view, by kind.
    std::array<CollectionRows, collection_count> loaded;
    // The request that loaded each collection's first page, the last one posted per kind.
    std::array<std::optional<CollectionQuery>, collection_count> last_queries;
    // Running imports by operation id: what the finished download is announced as, and how far
    // each has come.
    std::map<std::uint64_t, RunningDownload> running_downloads;
    std::uint64_t discovery_generation = 0;
    std::vector<LiveDevice> live_devices;
    std::optional<std::string> live_devices_error;
    std::optional<std::chrono::steady_clock::time_point> discovery_started_at;
    bool discovery_running = false;
    bool panel_open = false;  // the browser's sheet is shown
    std::optional<std::string> chosen_current_event;
    std::optional<std::string> current_event_detail_choice;
    CloudSelect current_event_selector;
    std::vector<CachedCurrentEvent> current_events;  // as loaded for the team in view
    CurrentEventsQuery current_events_query;
    std::optional<std::string> current_events_cursor;  // of the next page
    // The first page of the events of the team in view, whether running or not.
    std::vector<catalog::EventSummary> team_events;
    // The team whose list of current events came (its first page); none before.
    std::optional<std::string> current_events_team;
    // The current-event loads running: an event's id for its details, the id and the list's
    // kind joined by a colon for a further page of one of its lists.
    std::set<std::string> event_loads_in_flight;
    // Why the details of an event (by id) could not be loaded, until they are asked for again.
    std::map<std::string, std::string> event_detail_failures;
    std::optional<std::string> selected_schedule_day;  // the timetable's day the person picked
    bool loading_more = false;
    // Offline, the Outings tab filters by the events of the local copies; online, by the team's
    // events as the cloud pages and searches them (made with the runtime; none without one).
    CloudSelect collections_event_select = filter_select_with_all_choice("All events");
    std::optional<kui::Entity<EventFilterSelector>> event_filter_selector;
    std::optional<std::string> collections_event_filter;
    ChoiceListState driver_choice;
    std::vector<CloudSelectOption> driver_options;
    std::optional<std::vector<std::string>> driver_chosen;
    DownloadFilters download_filters;
    std::uint64_t download_page = 0;
    std::optional<kui::Entity<ManagedDownloads>> managed_downloads;
    // Keys of the managed downloads whose file exists.
    std::set<ManagedResourceKey> available_downloads;
    // Finds `available_downloads` anew: the downloads whose file is a regular file in the
    // managed folder now. The tab buttons and Reload do this, so that a copy deleted or
    // restored outside the program is seen.
    void rebuild_managed_download_index(const kui::App& app);

    // The browser shows the cloud's pages: a user is signed in and the panel is neither
    // connecting nor offline. Otherwise the collections show the local copies.
    bool online() const { return account && !connecting && !offline; }

    // Uploads can start: no session flag set, no team switch loading, the runtime running, and
    // an account with at least one team.
    bool upload_ready() const;

    // A loaded lap: uploaded at once for an account's only team, else after its team dialog.
    void confirm_lap_upload(LocalUploadSubject lap, kui::Window& window,
                            kui::Context<OrsoltCloud>& cx);
    void confirm_track_upload(TrackUploadRequest request, kui::Window& window,
                              kui::Context<OrsoltCloud>& cx);
    // A loaded outing: always through the outing upload dialog.
    void confirm_outing_upload(OutingUploadRequest outing, kui::Window& window,
                               kui::Context<OrsoltCloud>& cx);
    void cancel_upload(std::uint64_t upload_id, kui::Context<OrsoltCloud>& cx);
    // A click on a detected lap: chosen when it was not, else no longer chosen.
    void toggle_lap_candidate(std::uint32_t lap_index, kui::Context<OrsoltCloud>& cx);
    // "Import selected laps": the chosen laps go to the runtime for the upload waiting for them.
    void import_selected_lap_candidates(kui::Context<OrsoltCloud>& cx);
    // Tells `message` on the card of the selected-laps import: the oldest queued upload, or a new
    // operation ("selected laps") queued for it when none waits.
    void show_lap_import_progress(std::string message, kui::Context<OrsoltCloud>& cx);
    // An upload the runtime finished is announced with the cloud resource it made.
    void complete_upload(CloudResourceIdentity resource, kui::Context<OrsoltCloud>& cx);

    // ---- browser actions ----
    // The chosen team while a switch loads, else the account's active team.
    std::optional<std::string> team_in_view() const;
    // Whether a report of `organization_id` is for the content shown: the account's active team,
    // and no switch loading (until it answers, neither team's reports are current).
    bool report_is_current(const std::string& organization_id) const;
    void switch_team(std::string team_id, kui::Context<OrsoltCloud>& cx);
    // The collections' tag choices and the outings' driver and event choices hold one team's
    // values: a team switch and the end of a session drop them, and the options they were
    // chosen from.
    void forget_tag_and_driver_choices();
    void reload_team_resources(kui::Context<OrsoltCloud>& cx);
    void confirm_file_upload(std::uint8_t kind, std::filesystem::path data_file,
                             std::vector<std::filesystem::path> further_files,
                             std::optional<std::string> video_choice, kui::Window& window,
                             kui::Context<OrsoltCloud>& cx);
    std::optional<DownloadScope> download_scope(const kui::App& app) const;
    // The newest scope cached for the runtime's environment: the team, user and current events
    // shown while the cloud cannot be used. None without a runtime.
    std::optional<CachedCloudScope> cached_cloud_scope(const kui::App& app) const;
    // Keeps the signed-in account's active team, its user and its current events with the
    // managed downloads for offline use; nothing while signed out or without that team.
    void store_cloud_scope(kui::Context<OrsoltCloud>& cx,
                           std::chrono::system_clock::time_point now);
    CloudReferenceResolution resolve_cloud_reference(const CloudReference& reference,
                                                     kui::Context<OrsoltCloud>& cx);
    void start_managed_download(ManagedDownloadRequest request, kui::Context<OrsoltCloud>& cx);
    std::vector<ManagedDownload> downloads_of_kind(std::uint8_t kind, const kui::App& app) const;
    void rebuild_offline_filters(const kui::App& app);
    // Before each render: while nobody is signed in, the filters offer what the downloads hold,
    // built again only when the downloads changed since (their key differs from the last one).
    void refresh_local_filter_options(const kui::App& app);
    std::string content_key;  // of the last local listing the filters were built from
    // Before each render: the Downloaded Content filters offer the tracks, users and teams of the
    // downloads and cached scopes, built again only when those changed (or the signed-in user or
    // active team did); a chosen track, user or team no longer offered is no longer chosen.
    void refresh_download_filter_options(const kui::App& app);
    std::string downloads_key;  // of the downloads the Downloaded Content filters were built from
    void clear_download_filters(kui::Context<OrsoltCloud>& cx);
    // The Downloaded Content tab's rows: the managed copies its filters pass, in its order.
    std::vector<ManagedDownload> downloaded_rows(const kui::App& app) const;
    void confirm_delete_download(const ManagedResourceKey& key, kui::Window& window,
                                 kui::Context<OrsoltCloud>& cx);
    void confirm_delete_all_downloads(std::vector<ManagedDownload> items, kui::Window& window,
                                      kui::Context<OrsoltCloud>& cx);
    // Deletes the local files and records and tells the outcome in a notification.
    void delete_downloads(const std::vector<ManagedDownload>& items, bool delete_all,
                          kui::Context<OrsoltCloud>& cx);

    // ---- upload starts ----
    void start_lap_upload(LapUploadRequest request, OrganizationRef team,
                          kui::Context<OrsoltCloud>& cx);
    void start_file_upload(std::uint8_t kind, TrackUploadRequest request, OrganizationRef team,
                           kui::Context<OrsoltCloud>& cx);
    // Picked files go to the runtime at once; a loaded outing is exported first.
    void start_files_upload(FilesUpload upload, kui::Context<OrsoltCloud>& cx);
    // Loaded data: queued and shown as "Exporting..." at once, written into a temporary file by
    // its export (whose reports move the notification until it ends), then handed to the
    // runtime as `upload` of that file.
    void start_local_upload(LocalUploadSubject subject, FilesUpload upload,
                            kui::Context<OrsoltCloud>& cx);
    // One report of a running export, shown in the upload's notification: the bar runs to 20 %
    // while the file is written.
    void update_operation_notification(std::uint64_t id, const ExportProgressUpdate& update,
                                       kui::Context<OrsoltCloud>& cx);
    std::optional<OutingDialogData> outing_dialog_data() const;

    // ---- the panel's commands ----
    // Starts the browser sign-in; its code and outcome come back as session events.
    void sign_in(kui::Context<OrsoltCloud>& cx);
    void cancel_sign_in(kui::Context<OrsoltCloud>& cx);
    void sign_out(kui::Context<OrsoltCloud>& cx);
    void set_tab(CloudTab tab, kui::Context<OrsoltCloud>& cx);
    // Opening the browser finds the managed copies anew and, on the Live Devices tab, looks for
    // live devices; closing it drops the result of a search still running.
    void set_panel_open(bool open, kui::Context<OrsoltCloud>& cx);
    // Whether the once-a-second ticker starts a search: the browser open on the Live Devices tab,
    // no search running, and none started in the last 5 seconds.
    bool live_discovery_due(std::chrono::steady_clock::time_point now) const;
    // The ticker's turn: a search when one is due, and the open panel drawn again.
    void tick_live_discovery(kui::Context<OrsoltCloud>& cx);
    // Asks for the first page of the collection, with the tab's sort, replacing the rows shown.
    void load_collection(CollectionKind kind, kui::Context<OrsoltCloud>& cx);
    // A collection is loaded when its tab is first shown in the open browser for the team: the
    // shown collection's first page is asked for once, while signed in, online and with no team
    // switch loading.
    void ensure_collection_loaded(kui::Context<OrsoltCloud>& cx);
    // The collections whose first page was asked for the team in view.
    std::array<bool, collection_count> first_page_asked{};
    // A click on a sortable header: the same column flips its direction, another sorts in its
    // first direction; the first page is asked for again.
    void sort_collection(CollectionKind kind, const CollectionColumn& column,
                         kui::Context<OrsoltCloud>& cx);
    // A key typed into a collection's search: the text is kept for the next load, nothing else.
    void edit_collection_search(CollectionKind kind, std::string text);
    // Enter in a collection's search: its first page is asked for with the text, even unchanged.
    void search_collection(CollectionKind kind, std::string text, kui::Context<OrsoltCloud>& cx);
    // The query the collection's filters make now; none while no team is in view.
    std::optional<CollectionQuery> collection_query(CollectionKind kind) const;
    // A chosen track (an empty value is all tracks) reloads at once.
    void choose_collection_track(CollectionKind kind, std::optional<std::string> value,
                                 kui::Context<OrsoltCloud>& cx);
    // Tags chosen anew reload, unless they are the same tags in the same order.
    void choose_collection_tags(CollectionKind kind, std::vector<std::string> tags,
                                kui::Context<OrsoltCloud>& cx);
    // The outings' event reloads at once; the driver counts at the next load.
    void choose_outing_event(std::optional<std::string> value, kui::Context<OrsoltCloud>& cx);
    void choose_outing_driver(std::vector<std::string> chosen, kui::Context<OrsoltCloud>& cx);
    // The cloud's filter choices of a collection of the team in view become the options of its
    // track, tag and driver filters, sorted by label; the chosen values stay chosen where they
    // are still offered. Choices for another team are dropped.
    void take_filter_choices(CollectionKind kind, CollectionFilterChoices choices);
    // The tags and drivers of the laps or outings a loaded page lists join the filters' options.
    void offer_listed_filter_values(CollectionKind kind, const std::vector<std::string>& tags,
                                    const std::vector<CloudSelectOption>& drivers);
    // Before each render online: a tab the cloud has offered no track choices for offers the
    // track names of what is loaded for the team (outings: of the outings; the others: of the
    // team's events, track definitions and laps), built again only when those names changed.
    void refresh_online_track_options();
    // The tabs whose track options the cloud offered for the team in view.
    std::array<bool, collection_count> cloud_track_options{};
    std::string online_tracks_key;  // of the names the derived track options were built from
    // The filter row's Apply: a new first page online, a redraw while rows are local.
    void apply_filters(CollectionKind kind, bool local, kui::Context<OrsoltCloud>& cx);
    // The filter row's Clear: every filter of the collection back to all, then a reload.
    void clear_collection_filters(CollectionKind kind, kui::Context<OrsoltCloud>& cx);
    // The current event the tab shows: the chosen one while listed, else the first.
    const CachedCurrentEvent* shown_current_event() const;
    // The chosen one of `events`, else the first; null when there is none.
    const CachedCurrentEvent* shown_current_event(
        const std::vector<CachedCurrentEvent>& events) const;
    // Asks once for the details of the shown event while its tab is on show.
    void request_current_event_detail(kui::Context<OrsoltCloud>& cx);
    // The current event selector's choice: that event is shown from its first timetable day,
    // and its details are asked for.
    void choose_current_event(std::string event_id, kui::Context<OrsoltCloud>& cx);
    // The tab's Reload: a new live device search on Live Devices; elsewhere the team's resources
    // again (the account, its collections and its current events).
    void reload_tab(kui::Context<OrsoltCloud>& cx);
    // Asks the cloud which devices publish live telemetry for the team in view now.
    void start_live_device_discovery(kui::Context<OrsoltCloud>& cx);
    // A search's answer, shown only when no newer search started, the team in view is still the
    // one searched for, and the sign-in has not moved on; the last devices found stay below a
    // failure.
    void apply_live_discovery_result(LiveDeviceSearchResult result, const LiveDiscoveryStart& start,
                                     kui::Context<OrsoltCloud>& cx);
    // The same query with the next page's cursor; the page is appended.
    void load_more(CollectionKind kind, kui::Context<OrsoltCloud>& cx);
    // The next page of a current event's track definitions or reference laps, once at a time
    // per list; the page is appended to the event's list.
    void load_more_event_resources(const std::string& event_id, ManagedResourceKind kind,
                                   kui::Context<OrsoltCloud>& cx);
    // Opens the local copy when it exists, else downloads the resource into the managed folder.
    void import_cloud_resource(const CloudResourceRow& row, kui::Context<OrsoltCloud>& cx);
    // The download request of a row for the signed-in user and the team in view; signed out,
    // for the cached team shown offline. None without a runtime or a scope.
    std::optional<ManagedDownloadRequest> download_request_of(const CloudResourceRow& row,
                                                              const kui::App& app) const;

    // ---- operation notifications ----
    // The operation is over: it leaves the upload queue, its cancel flag and its running
    // download go. Later reports of the runtime about it change nothing.
    void end_operation(std::uint64_t id);
    // Whether the operation still runs: a report of the runtime about it is shown.
    bool operation_running(std::uint64_t id) const { return running_uploads.contains(id); }
    // The session has expired: every upload still queued, in queue order, and then every running
    // download fails with the expired session's text; a download's row no longer shows it.
    void fail_operations_of_expired_session(kui::Context<OrsoltCloud>& cx);
    std::string operation_label(std::uint64_t id, std::string default_label) const;
    void show_operation_status(std::uint64_t id, CloudNotificationContent content,
                               kui::Context<OrsoltCloud>& cx);

    // Shows a one-off notification of `kind` on the operations' window.
    void notify_outcome(orsolt::ui::NotificationKind kind, std::string message, kui::App& app);

  private:
    void open_team_confirmation(TeamUploadRequest request, bool is_lap, kui::Window& window,
                                kui::Context<OrsoltCloud>& cx);
    // A new upload id, queued, with a fresh cancel flag.
    std::pair<std::uint64_t, CancelFlag> register_upload();
    // A new id for an operation that is not an upload (a download), with a fresh cancel flag. It
    // stays out of the upload queue, whose head the runtime's upload reports refer to.
    std::pair<std::uint64_t, CancelFlag> register_operation();
    void finish_local_export(std::uint64_t id, CancelFlag cancel, FilesUpload upload,
                             std::string name,
                             std::expected<std::filesystem::path, std::string> file,
                             kui::Context<OrsoltCloud>& cx);
    void show_notification(std::uint64_t id, kui::Context<OrsoltCloud>& cx);
    // The person closed the operation's card, unless a newer card has taken its place since: the
    // record stays, marked closed.
    void forget_operation_card(std::uint64_t id, kui::EntityId view);
};

// Applies what the session loop reported to the cloud state, on the UI thread. While a team
// switch loads, an account read for another team (an earlier switch, a reload) is dropped, so
// the wrong team's resources are never shown: false then, and nothing changed.
bool apply_session_event(OrsoltCloud& cloud, const CloudSessionEvent& event);

// The local path of the first managed download of the reference's resource that the scope's
// user downloaded (any team) and whose file exists.
std::optional<std::filesystem::path> find_managed_download_path(const ManagedDownloads& store,
                                                                const CloudReference& reference,
                                                                const DownloadScope& scope);

// Filter options: skipped when value or label is empty or the value is listed; the first also
// skips a label listed already with ASCII letters compared without case.
void push_unique_filter_option(std::vector<CloudSelectOption>& options, std::string value,
                               std::string label);
void push_filter_option_by_value(std::vector<CloudSelectOption>& options, std::string value,
                                 std::string label);

}  // namespace kelvanor::desk
