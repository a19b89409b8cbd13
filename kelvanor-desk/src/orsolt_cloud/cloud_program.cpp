#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"

#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_build_environment.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/current_event_records.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_content_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/event_filter_selector.hpp"
#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"
#include "kelvanor-desk/orsolt_cloud/incomplete_download_cleanup.hpp"
#include "kelvanor-desk/orsolt_cloud/live_discovery_ticker.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"
#include "kelvanor-desk/orsolt_cloud/offline_download_filters.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_staging_folder.hpp"

#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/state/managed_download_folder.hpp"
#include "kelvanor-desk-model/util/item_keys.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "telemetry-lib/util/log.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

// Hands the runtime's reports to the UI thread while the UI takes them.
struct ReportMailbox {
    std::mutex mutex;
    kui::ForegroundExecutor* executor = nullptr;
    std::function<void(CloudRuntimeReport)> deliver;

    void post(CloudRuntimeReport report) {
        std::lock_guard lock(mutex);
        if (!executor) {
            return;  // the UI has stopped taking reports
        }
        executor->post(
            [this, report = std::move(report)]() mutable { deliver(std::move(report)); });
    }
    void close() {
        std::lock_guard lock(mutex);
        executor = nullptr;
    }
};

struct CloudProgramParts {
    std::shared_ptr<ReportMailbox> mailbox;
    // The sign-in as the assistant's cloud calls see it, for the application side.
    std::shared_ptr<application::CloudSession> worker_authorization;
    std::shared_ptr<kui::Task<void>> ticker;  // runs as long as it is held
};

CollectionFilterChoices filter_choices_of(const FilterOptionsLoaded& offered) {
    CollectionFilterChoices choices{.team_id = offered.organization_id,
                                    .tracks = {},
                                    .tags = offered.options.tags,
                                    .drivers = {}};
    for (const auto& track : offered.options.tracks) {
        choices.tracks.push_back({.value = track.id, .label = track.name});
    }
    for (const auto& driver : offered.options.drivers) {
        choices.drivers.push_back({.value = driver.id, .label = driver.name});
    }
    return choices;
}

// The tags of listed laps and outings, and the drivers of listed outings (by user id, else by
// name; a driver without a name is left out).
template <typename Item>
void offer_listed_values(OrsoltCloud& cloud, CollectionKind kind, const std::vector<Item>& items) {
    std::vector<std::string> tags;
    std::vector<CloudSelectOption> drivers;
    for (const Item& item : items) {
        if constexpr (requires { item.tags; })
            tags.insert(tags.end(), item.tags.begin(), item.tags.end());
        if constexpr (requires { item.drivers; }) {
            for (const auto& driver : item.drivers) {
                std::string name(trim_white_space(driver.display_name));
                if (name.empty())
                    continue;
                std::string value = driver.user_id.value_or(name);
                drivers.push_back({.value = std::move(value), .label = std::move(name)});
            }
        }
    }
    cloud.offer_listed_filter_values(kind, tags, drivers);
}

void apply_page(OrsoltCloud& cloud, const CollectionLoaded& loaded) {
    if (!cloud.report_is_current(loaded.organization_id)) {
        return;  // a page of a team no longer in view
    }
    CollectionRows& rows = cloud.loaded[static_cast<std::size_t>(loaded.list.kind)];
    if (loaded.fresh) {
        rows.rows.clear();
    }
    std::visit(
        [&](const auto& page) {
            std::vector<CloudResourceRow> fetched;
            fetched.reserve(page.items.size());
            for (const auto& item : page.items) {
                fetched.push_back(collection_row(item));
            }
            append_unlisted_items(rows.rows, std::move(fetched),
                                  [](const CloudResourceRow& row) { return row.id; });
            rows.next_cursor = page.next_cursor;
            offer_listed_values(cloud, loaded.list.kind, page.items);
        },
        loaded.list.page);
    cloud.status_text.reset();  // a page of the team in view has come: the line is free again
}

const CachedCurrentEvent* find_current_event(const std::vector<CachedCurrentEvent>& events,
                                             const std::string& id) {
    for (const CachedCurrentEvent& event : events) {
        if (event.detail.id == id) {
            return &event;
        }
    }
    return nullptr;
}

// A first page replaces the list, keeping the details loaded for events still listed; a next
// page adds the events not listed yet.
void apply_current_events(OrsoltCloud& cloud, const EventsLoaded& loaded) {
    cloud.loading_more = false;  // whatever became of the page, it is no longer awaited
    if (!cloud.report_is_current(loaded.team_id)) {
        return;  // a list of a team no longer in view
    }
    if (loaded.cursor && loaded.cursor != cloud.current_events_cursor) {
        return;  // a next page for a cursor the list has moved past
    }
    std::vector<CachedCurrentEvent> earlier = std::move(cloud.current_events);
    cloud.current_events.clear();
    if (loaded.cursor) {
        cloud.current_events = earlier;
    }
    for (const auto& event : loaded.page.items) {
        if (loaded.cursor && find_current_event(cloud.current_events, event.id)) {
            continue;
        }
        CachedCurrentEvent shown = listed_current_event(event);
        if (const CachedCurrentEvent* before = find_current_event(earlier, event.id);
            before && before->details_loaded) {
            // The details stay, under the summary listed now.
            shown = *before;
            shown.records.detail.event = event;
            shown.detail = current_event_detail(shown.records);
        }
        cloud.current_events.push_back(std::move(shown));
    }
    cloud.current_events_cursor = loaded.page.next_cursor;
    cloud.current_events_team = loaded.team_id;
}

// A page as the current events keep it.
template <typename Held, typename Item>
Held held_page(const orsolt::api::ResourcePage<Item>& page) {
    Held held;
    held.items = page.items;
    held.next_cursor = page.next_cursor;
    held.previous_cursor = page.previous_cursor;
    held.revision = page.revision;
    return held;
}

// The details of a current event, for the team in view; one no longer listed is dropped.
void apply_event_detail(OrsoltCloud& cloud, const EventLoaded& loaded) {
    const auto& event = loaded.bundle.event;
    cloud.event_loads_in_flight.erase(event.event.id);
    cloud.event_detail_failures.erase(event.event.id);
    if (!cloud.report_is_current(loaded.organization_id)) {
        return;
    }
    for (CachedCurrentEvent& listed : cloud.current_events) {
        if (listed.detail.id == event.event.id) {
            take_event_details(
                listed, event,
                held_page<catalog::TrackDefinitionPage>(loaded.bundle.track_definitions),
                held_page<catalog::LapPage>(loaded.bundle.laps));
        }
    }
}

// A further page of one of a current event's lists joins what the list holds.
void apply_event_resources(OrsoltCloud& cloud, const EventResourcesLoaded& loaded) {
    const auto kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(loaded.list.kind));
    cloud.event_loads_in_flight.erase(event_resource_load_key(loaded.event_id, kind));
    if (!cloud.report_is_current(loaded.organization_id)) {
        return;
    }
    for (CachedCurrentEvent& listed : cloud.current_events) {
        if (listed.detail.id != loaded.event_id) {
            continue;
        }
        if (const auto* definitions = std::get_if<0>(&loaded.list.page)) {
            add_event_page(listed, held_page<catalog::TrackDefinitionPage>(*definitions));
        } else if (const auto* laps = std::get_if<1>(&loaded.list.page)) {
            add_event_page(listed, held_page<catalog::LapPage>(*laps));
        }
        return;  // the first event of that id is the one shown
    }
}

// A failed command leaves the current-event loads free to be asked again; a failed detail load
// is told on its event's tab until its details are asked for again.
void apply_command_failure(OrsoltCloud& cloud, const CommandFailed& failed,
                           kui::Context<OrsoltCloud>& cx) {
    cloud.event_loads_in_flight.clear();
    cloud.loading_more = false;
    // A sign-in that could not run ends here: the dialog leaves its progress, the code goes.
    if (cloud.signing_in) {
        cloud.authorization_pending.reset();
        cloud.signing_in = false;
    }
    if (failed.event_id) {
        cloud.event_detail_failures[*failed.event_id] = failed.text;
    }
    // The cloud cannot be used now: local content only, the account kept, until a reload or a
    // new sign-in gets through.
    cloud.offline = true;
    // A team switch that failed loads nothing more: the team shown before stays.
    cloud.switching_team_id.reset();
    cloud.status_text.reset();
    if (!cloud.account && !cloud.connecting)
        restore_offline_download_filters(cloud, cx.app());
    cloud.notify_outcome(orsolt::ui::NotificationKind::Error, failed.text, cx.app());
}

// The team's events and those running now came with the account: the first feed the track
// filters, the Current Event tab shows the second.
// The chosen current event stays while the team still lists it; otherwise the first one is
// chosen (none without events), shown from its own first day.
void keep_or_choose_first_event(OrsoltCloud& cloud) {
    const auto& events = cloud.current_events;
    if (cloud.chosen_current_event &&
        std::ranges::any_of(events, [&](const CachedCurrentEvent& event) {
            return event.detail.id == *cloud.chosen_current_event;
        })) {
        return;
    }
    cloud.chosen_current_event =
        events.empty() ? std::nullopt : std::optional<std::string>(events.front().detail.id);
    cloud.selected_schedule_day.reset();
}

void take_signed_in_events(OrsoltCloud& cloud, const SessionSignedIn& signed_in,
                           kui::Context<OrsoltCloud>& cx) {
    const std::string& team = signed_in.account.active_team_id;
    cloud.team_events = signed_in.team_events.items;
    cloud.current_events_query = {.team_id = team,
                                  .from = signed_in.current_events_query.from,
                                  .to = signed_in.current_events_query.to};
    cloud.event_loads_in_flight.clear();  // a load that failed is asked again with the new list
    EventsLoaded running{.team_id = team,
                         .page = {},
                         .from = signed_in.current_events_query.from,
                         .cursor = std::nullopt};
    running.page.items = signed_in.current_events.items;
    running.page.next_cursor = signed_in.current_events.next_cursor;
    running.page.previous_cursor = signed_in.current_events.previous_cursor;
    running.page.revision = signed_in.current_events.revision;
    // The events come as the account lists them now: the shown event's details are asked for
    // again, so that a reload shows what changed in them.
    cloud.current_events.clear();
    apply_current_events(cloud, running);
    keep_or_choose_first_event(cloud);
    cloud.store_cloud_scope(cx, std::chrono::system_clock::now());
    cloud.request_current_event_detail(cx);
}

// What a session report changed, for whoever shows the session; none for a status text and for
// the account and events that follow the person's authentication.
std::optional<CloudSessionChange> session_change_of(const CloudSessionEvent& event) {
    using namespace session_change;
    return std::visit(
        [](const auto& e) -> std::optional<CloudSessionChange> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SessionSignedOut>)
                return SignedOut{};
            else if constexpr (std::is_same_v<E, SessionExpired>)
                return Expired{};
            else if constexpr (std::is_same_v<E, SessionNotRestored>)
                return NotRestored{e.text};
            else if constexpr (std::is_same_v<E, SessionUnreadable>)
                return Unreadable{};  // the text stays in the log
            else if constexpr (std::is_same_v<E, kelvanor::desk::SignInFailed>)
                return session_change::SignInFailed{e.text};
            else if constexpr (std::is_same_v<E, AuthorizationPending>)
                return AuthorizationChanged{};
            else if constexpr (std::is_same_v<E, SessionAuthenticated>)
                return Authenticated{e.user_id, e.display_name, e.restored};
            else
                return std::nullopt;
        },
        event);
}

void apply_session_report(OrsoltCloud& cloud, const SessionLoopEvent& event,
                          kui::Context<OrsoltCloud>& cx) {
    if (const auto* session = std::get_if<CloudSessionEvent>(&event)) {
        if (!apply_session_event(cloud, *session)) {
            return;
        }
        if (std::optional<CloudSessionChange> change = session_change_of(*session))
            cx.emit(CloudSessionChanged{std::move(*change)});
        if (std::holds_alternative<SessionExpired>(*session)) {
            cloud.fail_operations_of_expired_session(cx);
        }
        if (std::holds_alternative<SessionNotRestored>(*session) && !cloud.account) {
            restore_offline_download_filters(cloud, cx.app());
        }
        const bool still_signing_in = std::holds_alternative<SessionStatusText>(*session) ||
                                      std::holds_alternative<AuthorizationPending>(*session);
        if (!still_signing_in) {
            cloud.signing_in = false;
        }
        if (std::holds_alternative<SessionSignedIn>(*session)) {
            // The team's resources are loaded: its copies are kept for offline use, and the
            // Downloaded Content tab shows the person's own copies for the team.
            cloud.store_cloud_scope(cx, std::chrono::system_clock::now());
            preset_download_filters_to_account(cloud);
            take_signed_in_events(cloud, std::get<SessionSignedIn>(*session), cx);
            // The team's collections load as their tabs are shown, the one shown now at once.
            cloud.first_page_asked = {};
            cloud.ensure_collection_loaded(cx);
        } else if (!cloud.account) {
            // Nobody is signed in: nothing of the ended session stays on show.
            cloud.loaded = {};
            cloud.first_page_asked = {};
            cloud.current_events.clear();
            cloud.current_events_cursor.reset();
            cloud.current_events_team.reset();
            cloud.event_loads_in_flight.clear();
            cloud.event_detail_failures.clear();
            cloud.live_devices.clear();
            cloud.live_devices_error.reset();
            ++cloud.discovery_generation;
            cloud.discovery_running = false;
        }
    } else if (const auto* catalog = std::get_if<CatalogEvent>(&event)) {
        if (const auto* page = std::get_if<CollectionLoaded>(catalog)) {
            apply_page(cloud, *page);
        } else if (const auto* offered = std::get_if<FilterOptionsLoaded>(catalog)) {
            cloud.take_filter_choices(offered->kind, filter_choices_of(*offered));
        } else if (const auto* events = std::get_if<EventsLoaded>(catalog)) {
            apply_current_events(cloud, *events);
            cloud.store_cloud_scope(cx, std::chrono::system_clock::now());
            cloud.request_current_event_detail(cx);
        } else if (const auto* detail = std::get_if<EventLoaded>(catalog)) {
            apply_event_detail(cloud, *detail);
            cloud.store_cloud_scope(cx, std::chrono::system_clock::now());
        } else if (const auto* resources = std::get_if<EventResourcesLoaded>(catalog)) {
            apply_event_resources(cloud, *resources);
            cloud.store_cloud_scope(cx, std::chrono::system_clock::now());
        }
    } else if (const auto* failed = std::get_if<CommandFailed>(&event)) {
        apply_command_failure(cloud, *failed, cx);
    }
}

// Records the local copy in the managed downloads, replacing an earlier one of its resource;
// its local path when the store is there.
std::optional<std::filesystem::path> record_download(OrsoltCloud& cloud,
                                                     const ManagedDownload& download,
                                                     kui::Context<OrsoltCloud>& cx) {
    std::optional<std::filesystem::path> path;
    if (cloud.managed_downloads) {
        cx.app().update(*cloud.managed_downloads,
                        [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                            store.clear_in_progress(download.key);
                            store.remove(download.key);
                            store.downloads.push_back(download);
                            // The copy was written into the folder of this run's instance.
                            store.downloads.back().cache_instance = store.own_instance();
                            path = store.local_path(store.downloads.back());
                            mcx.emit(SavedValueChanged{});
                            mcx.notify();
                        });
    }
    cloud.available_downloads.insert(download.key);
    return path;
}

void apply_download(OrsoltCloud& cloud, const CloudDownloadFinished& done,
                    kui::Context<OrsoltCloud>& cx) {
    const auto request = cloud.running_downloads.find(done.operation);
    const std::string name = request != cloud.running_downloads.end() ? request->second.request.name
                                                                      : done.download.name;
    cloud.end_operation(done.operation);
    const auto path = record_download(cloud, done.download, cx);
    cloud.show_operation_status(
        done.operation,
        {CloudOutcome{.kind = orsolt::ui::NotificationKind::Success,
                      .label = name,
                      .message = std::string("Imported ") +
                                 downloaded_kind_label(done.download.key.kind) + " " + name,
                      .download = true}},
        cx);
    if (path) {
        cx.emit(DownloadedFileReady{.path = *path, .kind = done.download.key.kind});
    }
}

// The web app's page of a resource an upload made; none when the cloud did not name it.
std::optional<std::string> created_page(std::string_view kind, const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    return cloud_web_url(cloud_web_app_address, kind, id);
}

// The uploaded track file is the new definition's local copy from now on.
void apply_track_definition_upload(OrsoltCloud& cloud, const TrackDefinitionUploaded& done,
                                   kui::Context<OrsoltCloud>& cx) {
    cloud.end_operation(done.operation);
    (void)record_download(cloud, done.download, cx);  // the file is already open where it was
    cloud.status_text.reset();
    cloud.show_operation_status(
        done.operation,
        {CloudOutcome{
            .kind = orsolt::ui::NotificationKind::Success,
            .label = "Track Definition " + done.download.name,
            .message = "Uploaded Track Definition " + done.download.name,
            .open_url = created_page("track-definitions", done.download.key.resource_id)}},
        cx);
    cloud.complete_upload({.id = done.download.key.resource_id,
                           .texts = {done.download.name},
                           .detail = "track-definitions",
                           .flag = false},
                          cx);
}

// The detected laps are shown on the Laps tab for the person to pick from.
void apply_laps_offered(OrsoltCloud& cloud, const LapsOffered& offered,
                        kui::Context<OrsoltCloud>& cx) {
    PendingLapChoice choice{.token = offered.token, .candidate_laps = {}, .lap_indices = {}};
    for (const auto& lap : offered.candidates) {
        choice.candidate_laps.push_back(
            lap_candidate_label(lap.lap_number, lap.lap_index, lap.lap_time_ms));
        choice.lap_indices.push_back(lap.lap_index);
    }
    cloud.pending_lap_choice = std::move(choice);
    cloud.lap_choice_selection.clear();
    cloud.tab = CloudTab::laps;
    cloud.status_text = "Choose the laps to add to Orsolt Cloud.";
    cloud.show_lap_import_progress("Choose which detected laps to import.", cx);
}

void apply_laps_uploaded(OrsoltCloud& cloud, const LapsUploaded& done,
                         kui::Context<OrsoltCloud>& cx) {
    const std::string label = cloud.operation_label(done.operation, "Laps");
    cloud.end_operation(done.operation);
    cloud.pending_lap_choice.reset();
    cloud.lap_choice_selection.clear();
    cloud.status_text.reset();
    cloud.show_operation_status(
        done.operation,
        {CloudOutcome{.kind = orsolt::ui::NotificationKind::Success,
                      .label = label,
                      .message = done.laps.message,
                      .open_url = created_page("laps", done.laps.first_lap.value_or(""))}},
        cx);
    cloud.complete_upload(
        {.id = done.laps.first_lap.value_or(""), .texts = {label}, .detail = "laps", .flag = false},
        cx);
}

void apply_job_failure(OrsoltCloud& cloud, const JobFailed& failed, kui::Context<OrsoltCloud>& cx) {
    const auto request = cloud.running_downloads.find(failed.operation);
    if (request != cloud.running_downloads.end() && cloud.managed_downloads) {
        cx.app().update(*cloud.managed_downloads,
                        [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                            store.clear_in_progress(request->second.request.key);
                            mcx.notify();
                        });
    }
    if (failed.upload) {
        // A failed lap upload takes its offered laps with it.
        cloud.pending_lap_choice.reset();
        cloud.lap_choice_selection.clear();
    }
    const bool download = request != cloud.running_downloads.end();
    const std::string label = cloud.operation_label(failed.operation, "Orsolt Cloud");
    cloud.end_operation(failed.operation);
    // The panel's status line told of the transfer ("Preparing...", "Cancelling upload..."): its
    // card tells the outcome now.
    cloud.status_text.reset();
    // A cancelled transfer's card says only that it was cancelled: the person did it.
    cloud.show_operation_status(
        failed.operation,
        {CloudOutcome{.kind = failed.cancelled ? orsolt::ui::NotificationKind::Info
                                               : orsolt::ui::NotificationKind::Error,
                      .label = label,
                      .message = failed.cancelled ? std::string() : failed.text,
                      .download = download}},
        cx);
}

// A running import's row shows the stage and the bytes the runtime tells, until a cancel is
// asked for: the row keeps telling that it cancels.
void note_download_progress(OrsoltCloud& cloud, const JobProgress& progress) {
    const auto running = cloud.running_downloads.find(progress.operation);
    if (running == cloud.running_downloads.end() || running->second.cancelling)
        return;
    running->second.stage = progress.text;
    if (progress.total_bytes) {
        running->second.done_bytes = progress.done_bytes.value_or(0);
        running->second.total_bytes = *progress.total_bytes;
    }
}

// A running operation's card: the stage the runtime reports, the bytes of a download as they are
// counted ("1.5 KiB / 10.0 MiB"), the bar. A download asked to cancel keeps its Cancel button
// disabled; an upload's step reports its own state.
CloudNotificationContent progress_card(OrsoltCloud& cloud, const JobProgress& progress) {
    const auto download = cloud.running_downloads.find(progress.operation);
    const bool is_download = download != cloud.running_downloads.end();
    CloudProgress shown{.label = cloud.operation_label(progress.operation, "Orsolt Cloud"),
                        .message = progress.text,
                        .detail = std::nullopt,
                        .progress = static_cast<float>(progress.per_mille) / 10.0F,
                        .cancel_requested = is_download && download->second.cancelling,
                        .download = is_download};
    if (progress.total_bytes)
        shown.detail =
            format_transfer_progress(progress.done_bytes.value_or(0), *progress.total_bytes);
    return {shown};
}

void apply_job_report(OrsoltCloud& cloud, const CloudJobEvent& event,
                      kui::Context<OrsoltCloud>& cx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            // An operation ended here already (its session expired) keeps the card it ended with.
            if (!cloud.operation_running(e.operation)) {
                return;
            }
            if constexpr (std::is_same_v<E, JobProgress>) {
                note_download_progress(cloud, e);
                cloud.show_operation_status(e.operation, progress_card(cloud, e), cx);
            } else if constexpr (std::is_same_v<E, JobStatus>) {
                cloud.status_text = e.text;
            } else if constexpr (std::is_same_v<E, CloudDownloadFinished>) {
                apply_download(cloud, e, cx);
            } else if constexpr (std::is_same_v<E, LapsOffered>) {
                apply_laps_offered(cloud, e, cx);
            } else if constexpr (std::is_same_v<E, LapsUploaded>) {
                apply_laps_uploaded(cloud, e, cx);
            } else if constexpr (std::is_same_v<E, TrackDefinitionUploaded>) {
                apply_track_definition_upload(cloud, e, cx);
            } else if constexpr (std::is_same_v<E, OutingUploaded>) {
                const std::string label = cloud.operation_label(e.operation, "Outing");
                cloud.end_operation(e.operation);
                cloud.status_text.reset();
                cloud.show_operation_status(
                    e.operation,
                    {CloudOutcome{.kind = orsolt::ui::NotificationKind::Success,
                                  .label = label,
                                  .message = e.outing.message,
                                  .open_url = created_page("outings", e.outing.outing_id)}},
                    cx);
                cloud.complete_upload({.id = e.outing.outing_id,
                                       .texts = {label},
                                       .detail = "outings",
                                       .flag = false},
                                      cx);
            } else {
                apply_job_failure(cloud, e, cx);
            }
        },
        event);
}

}  // namespace

void apply_runtime_report(OrsoltCloud& cloud, CloudRuntimeReport report,
                          kui::Context<OrsoltCloud>& cx) {
    if (auto* session = std::get_if<SessionReport>(&report)) {
        // A command that was running when the person began a sign-in reports for the session
        // that sign-in replaces. A transfer's own end is always applied: its card is matched by
        // its operation, and would otherwise stay running.
        if (session->sign_in < cloud.sign_in_begun)
            return;
        apply_session_report(cloud, session->event, cx);
    } else {
        apply_job_report(cloud, std::get<CloudJobEvent>(report), cx);
    }
    cx.notify();
}

namespace {

// The runtime's threads, started; the start's failure text when the system refuses a thread.
std::expected<std::shared_ptr<CloudRuntimeHost>, std::string> start_runtime_host(
    const CloudRuntimeSettings& settings, const SignInControls& controls,
    const std::shared_ptr<ReportMailbox>& mailbox) {
    // The cloud's clients are built before anything starts: addresses they cannot take fail the
    // start, told once, instead of every command afterwards.
    CloudSessionSettings clients = settings.session;
    clients.worker_authorization = nullptr;
    if (auto session = CloudSession::create(clients); !session) {
        return std::unexpected(std::move(session.error()));
    }
    try {
        return std::make_shared<CloudRuntimeHost>(
            settings, controls,
            [mailbox](CloudRuntimeReport report) { mailbox->post(std::move(report)); });
    } catch (const std::system_error& error) {
        const std::string text =
            fmt::format(fmt::runtime(runtime_start_failure_format), error.what());
        telemetry::module_logger(cloud_runtime_log_target)->error("{}", text);
        return std::unexpected(text);
    }
}

// Where an earlier version kept its transfer journal: "Orsolt Telemetry/Kelvanor" in the local
// application data folder, else in the roaming one, else in the temporary folder.
std::filesystem::path legacy_transfer_journal_folder() {
    std::optional<std::filesystem::path> base = platform::local_application_data_folder();
    if (!base) {
        base = platform::roaming_application_data_folder();
    }
    if (!base) {
        std::error_code error;
        base = std::filesystem::temp_directory_path(error);
    }
    return *base / "Orsolt Telemetry" / "Kelvanor";
}

}  // namespace

CloudProgramSettings default_cloud_program_settings() {
    CloudProgramSettings settings;
    const CloudBuildEnvironment& environment = cloud_build_environment();
    settings.runtime.session = {.api_base_url = environment.api_base_url,
                                .sign_in_base_url = environment.sign_in_base_url,
                                .client_id = environment.client_id,
                                .ca_file = std::nullopt};
    settings.runtime.downloads_folder =
        managed_downloads_folder(application_data_folder(), instance_identity());
    settings.runtime.data_folder = application_data_folder();
    settings.runtime.cache_instance = instance_identity().value_or("");
    settings.runtime.transfer_journal_folder = legacy_transfer_journal_folder();
    std::error_code error;
    settings.runtime.temp_folder = std::filesystem::temp_directory_path(error);
    settings.runtime.upload_folder = upload_staging_path().value_or(std::filesystem::path());
    settings.open_url = open_authorization_url;
    return settings;
}

kui::Entity<ManagedDownloads> init_managed_downloads(kui::App& app) {
    if (const auto* opened = app.try_global<ManagedDownloadsEntity>())
        return opened->entity;
    const CloudProgramSettings* given = app.try_global<CloudProgramSettings>();
    const CloudRuntimeSettings runtime =
        given ? given->runtime : default_cloud_program_settings().runtime;
    auto store = open_managed_downloads(app, runtime.downloads_folder, runtime.data_folder,
                                        runtime.cache_instance);
    app.set_global(ManagedDownloadsEntity{store});
    clean_incomplete_downloads(app, store,
                               std::chrono::system_clock::now() - download_cleanup_clock_lag);
    return store;
}

void install_orsolt_cloud(kui::App& app, kui::WindowHandle notification_window,
                          OpenDownloadedFile open) {
    const CloudProgramSettings* given = app.try_global<CloudProgramSettings>();
    CloudProgramSettings settings = given ? *given : default_cloud_program_settings();
    auto worker_authorization =
        std::make_shared<application::CloudSession>(settings.runtime.session.api_base_url);
    settings.runtime.session.worker_authorization = worker_authorization;
    auto mailbox = std::make_shared<ReportMailbox>();
    mailbox->executor = &app.foreground();
    SignInControls controls;
    controls.open_url = settings.open_url;
    if (settings.poll_wait) {
        controls.wait = settings.poll_wait;
    }
    const kui::Entity<ManagedDownloads> store = init_managed_downloads(app);
    auto started = start_runtime_host(settings.runtime, controls, mailbox);
    std::shared_ptr<CloudRuntimeHost> host = started ? *started : nullptr;
    OrsoltCloud state;
    if (host) {
        state.runtime = std::make_shared<CloudRuntime>(
            credential_account_for(settings.runtime.session.api_base_url), host);
        state.status_text = "Connecting to Orsolt Cloud\u2026";
    }
    state.host = host;
    state.managed_downloads = store;
    state.rebuild_managed_download_index(app);
    state.notification_window = notification_window;
    if (host)
        state.event_filter_selector = app.new_entity_with(EventFilterSelector(host));
    OrsoltCloudEntity entity = app.new_entity_with(std::move(state));
    if (host) {
        // An event picked in the Outings filter (or "All events") asks for the outings again.
        app.subscribe<EventFilterChanged>(
               *entity.read(app).event_filter_selector,
               [weak = entity.downgrade()](const kui::Entity<EventFilterSelector>&,
                                           const EventFilterChanged& changed, kui::App& a) {
                   (void)a.update(weak, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
                       cloud.choose_outing_event(changed.event_id, cx);
                   });
               })
            .detach();  // as long as the program runs
    }
    mailbox->deliver = [&app, weak = entity.downgrade()](CloudRuntimeReport report) {
        (void)app.update(weak, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(cloud, std::move(report), cx);
        });  // a cloud state that is gone takes no reports
    };
    if (open) {
        app.subscribe<DownloadedFileReady>(
               entity,
               [open = std::move(open)](const OrsoltCloudEntity&, const DownloadedFileReady& ready,
                                        kui::App& a) { open(ready, a); })
            .detach();  // as long as the program runs
    }
    app.set_global(OrsoltCloudGlobal{entity});
    auto ticker = std::make_shared<kui::Task<void>>(app.foreground().spawn(
        [weak = entity.downgrade(), &app] { return live_discovery_ticker(weak, app); }));
    // A cloud whose runtime did not start has no sign-in to share with the assistant.
    app.set_global(
        CloudProgramParts{mailbox, host ? worker_authorization : nullptr, std::move(ticker)});
    install_avatar_pictures(app);
    if (!host) {
        // Without a runtime every cloud action of the browser does nothing; the user is told once.
        app.update(entity, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.notify_outcome(orsolt::ui::NotificationKind::Error, started.error(), cx.app());
        });
        return;
    }
    host->session_loop().post(RestoreSession{});
}

void stop_orsolt_cloud(kui::App& app) {
    stop_avatar_pictures(app);
    if (const auto* parts = app.try_global<CloudProgramParts>()) {
        parts->mailbox->close();
    }
    const auto entity = orsolt_cloud_entity(app);
    if (!entity) {
        return;
    }
    std::shared_ptr<CloudRuntimeHost> host;
    app.update(*entity, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>&) {
        host = std::move(cloud.host);
        cloud.runtime.reset();
    });
    host.reset();  // joins the runtime's threads
}

std::optional<OrsoltCloudEntity> orsolt_cloud_entity(const kui::App& app) {
    const auto* global = app.try_global<OrsoltCloudGlobal>();
    if (!global) {
        return std::nullopt;
    }
    return global->entity;
}

std::shared_ptr<application::CloudSession> assistant_cloud_session(const kui::App& app) {
    const auto* parts = app.try_global<CloudProgramParts>();
    return parts ? parts->worker_authorization : nullptr;
}

std::shared_ptr<CloudSession> current_cloud_session(const kui::App& app) {
    const auto entity = orsolt_cloud_entity(app);
    if (!entity)
        return nullptr;
    const auto& host = entity->read(app).host;
    if (!host)
        return nullptr;
    auto session = host->session_loop().current_session();
    return session && session->enabled() ? session : nullptr;
}

}  // namespace kelvanor::desk
