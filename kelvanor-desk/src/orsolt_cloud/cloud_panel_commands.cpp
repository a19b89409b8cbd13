// The cloud panel's own commands: signing in and out, switching tabs, loading the collections
// page by page and importing a resource. Each posts to the runtime and returns at once.

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/event_filter_selector.hpp"
#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"
#include "kelvanor-desk/orsolt_cloud/live_device_search.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <ctime>

namespace kelvanor::desk {
namespace {

// Applies to first and later pages alike, since both build their query through resource_query_of.
constexpr std::uint32_t collection_page_size = 100;
constexpr const char* starting_sign_in_text = "Starting browser sign-in\u2026";

// Turns a kind into the index shared by the per-collection arrays: browse state, loaded pages,
// last queries and first-page marks.
std::size_t index_of(CollectionKind kind) {
    return static_cast<std::size_t>(kind);
}

bool file_exists(const std::optional<std::filesystem::path>& path) {
    // With an error code the file check does not throw: a path that cannot be examined simply
    // counts as no file, as does an absent path.
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

}  // namespace

// The result has no cursor and so asks for the first page; load_more adds the cursor for later
// ones.
orsolt::api::ResourceQuery resource_query_of(const CollectionQuery& asked) {
    orsolt::api::ResourceQuery query;
    query.organization_id = asked.team_id;
    query.limit = collection_page_size;
    query.q = asked.search;
    query.tags = asked.tags;
    query.track_id = asked.track_id;
    query.event_id = asked.event_id;
    query.driver = asked.driver;
    query.from = asked.from;
    query.to = asked.to;
    query.sort = asked.sort;
    query.order = asked.descending ? "desc" : "asc";
    return query;
}

void OrsoltCloud::sign_in(kui::Context<OrsoltCloud>& cx) {
    // A second click while a sign-in runs is ignored, so at most one sign-in is posted until
    // signing_in is cleared.
    if (!host || signing_in) {
        return;
    }
    signing_in = true;
    status_text = starting_sign_in_text;
    // What post returns is kept as the mark of this sign-in.
    sign_in_begun = host->session_loop().post(SignIn{});
    cx.emit(CloudSessionChanged{session_change::AuthorizationChanged{}});
    cx.notify();
}

// The sign-in ends here and now: the runtime stops polling when it next looks, and what it still
// reports of that sign-in comes after the prompt has gone.
void OrsoltCloud::cancel_sign_in(kui::Context<OrsoltCloud>& cx) {
    // The panel's own state is reset even without a host, so the prompt goes away in either case.
    if (host) {
        host->session_loop().cancel_sign_in();
    }
    authorization_pending.reset();
    signing_in = false;
    status_text.reset();
    cx.emit(CloudSessionChanged{session_change::AuthorizationChanged{}});
    cx.notify();
}

void OrsoltCloud::sign_out(kui::Context<OrsoltCloud>& cx) {
    // Only the request is posted. The account stays set here, so the panel goes on showing it
    // until the runtime's answer changes that.
    if (!host || !account) {
        return;
    }
    host->session_loop().post(SignOut{});
    cx.notify();
}

void OrsoltCloud::set_tab(CloudTab chosen, kui::Context<OrsoltCloud>& cx) {
    rebuild_managed_download_index(cx.app());
    // Live Devices searches at every click of its tab, the one shown included.
    if (chosen == CloudTab::live_devices) {
        tab = chosen;
        start_live_device_discovery(cx);
        cx.notify();
        return;
    }
    // A click on the tab shown still loads what it lacks: a tab entered without a load (the Laps
    // tab of an offered lap choice) fetches its first page then. Repeats are guarded below.
    tab = chosen;
    // Both calls look at the tab themselves, so at most one of them acts: the first on the current
    // event tab, the second on the three collection tabs. The tab must therefore be set before
    // them.
    request_current_event_detail(cx);
    ensure_collection_loaded(cx);
    cx.notify();
}

void OrsoltCloud::ensure_collection_loaded(kui::Context<OrsoltCloud>& cx) {
    // Returning here leaves the first-page mark unset, so a later call can still load the page
    // once the panel is open, online and signed in.
    if (offline || switching_team_id || !panel_open || !account) {
        return;
    }
    if (tab != CloudTab::track_definitions && tab != CloudTab::laps && tab != CloudTab::outings) {
        return;
    }
    // The tab's number is taken over as the collection's, so the two enumerations must keep equal
    // values for these three tabs. The check above keeps other tabs from being cast.
    const auto kind = static_cast<CollectionKind>(static_cast<std::uint8_t>(tab));
    // Exchange sets the mark and returns its old value: the first call gets false and loads, later
    // ones get true and stop. This is what makes repeated clicks on a tab harmless.
    if (std::exchange(first_page_asked[index_of(kind)], true)) {
        return;
    }
    load_collection(kind, cx);
}

const CachedCurrentEvent* OrsoltCloud::shown_current_event() const {
    return shown_current_event(current_events);
}

// A chosen event that is no longer listed falls back to the first one, so null means an empty
// list. The pointer leads into the given vector and holds only while that vector is unchanged.
const CachedCurrentEvent* OrsoltCloud::shown_current_event(
    const std::vector<CachedCurrentEvent>& events) const {
    if (events.empty()) {
        return nullptr;
    }
    for (const CachedCurrentEvent& event : events) {
        if (chosen_current_event && event.detail.id == *chosen_current_event) {
            return &event;
        }
    }
    return &events.front();
}

void OrsoltCloud::request_current_event_detail(kui::Context<OrsoltCloud>& cx) {
    // The listed events belong to the team shown before a switch: their details wait for the
    // new team's session, and for a panel that shows them.
    if (tab != CloudTab::current_event || offline || switching_team_id || !panel_open || !host ||
        !account) {
        return;
    }
    const CachedCurrentEvent* shown = shown_current_event();
    if (!shown || shown->details_loaded) {
        return;
    }
    // The insertion is also the test: it fails when the id is already in the set, so an event has
    // one request under way at a time. The id has to be taken out again when the answer is in, or
    // the event could not be asked for anew.
    if (!event_loads_in_flight.insert(shown->detail.id).second) {
        return;  // asked already
    }
    // An earlier failure is forgotten as the new attempt starts, so the two are not shown
    // together.
    event_detail_failures.erase(shown->detail.id);
    host->session_loop().post(
        LoadEvent{.organization_id = account->active_team_id, .event_id = shown->detail.id});
    cx.notify();
}

void OrsoltCloud::choose_current_event(std::string event_id, kui::Context<OrsoltCloud>& cx) {
    chosen_current_event = std::move(event_id);
    // The selected day belongs to the schedule of the event shown before.
    selected_schedule_day.reset();
    request_current_event_detail(cx);
    cx.notify();
}

void OrsoltCloud::reload_tab(kui::Context<OrsoltCloud>& cx) {
    rebuild_managed_download_index(cx.app());
    if (tab == CloudTab::live_devices) {
        // The discovery asks for a redraw itself once it starts, so this branch does not.
        start_live_device_discovery(cx);
        return;
    }
    reload_team_resources(cx);
    cx.notify();
}

void OrsoltCloud::start_live_device_discovery(kui::Context<OrsoltCloud>& cx) {
    // Nobody looks while no session is usable or the browser is closed.
    if (connecting || !panel_open) {
        return;
    }
    const auto team = team_in_view();
    if (!host || !account || !team) {
        return;
    }
    // Each search gets a new number, and the start record carries it along. An answer whose number
    // is no longer the current one comes from an older search.
    ++discovery_generation;
    discovery_running = true;
    discovery_started_at = std::chrono::steady_clock::now();
    CloudSessionLoop& loop = host->session_loop();
    // The sign-in is read before the session: a session replaced in between moves the sign-in
    // on, and the answer is dropped.
    LiveDiscoveryStart start{.generation = discovery_generation,
                             .team = *team,
                             .session_generation = loop.sign_in_counter()};
    kui::App& app = cx.app();
    // The background task gets its own copies of session and team, so it does not touch the
    // panel's state from another thread.
    auto search = app.background().spawn([session = loop.current_session(), team = *team] {
        return find_live_devices(session, team);
    });
    // Neither the search nor its task is kept: both run to their end, and a newer search only
    // makes this one's answer stale.
    app.foreground()
        .spawn([panel = cx.weak_entity(), search = std::move(search), start = std::move(start),
                &app]() mutable {
            return live_discovery_task(panel, std::move(search), std::move(start), app);
        })
        .detach();
    cx.notify();
}

// Gathers the panel's filters into one query, or gives nothing while there is no account or no
// team in view. It changes no state and sends nothing.
std::optional<CollectionQuery> OrsoltCloud::collection_query(CollectionKind kind) const {
    const auto team = team_in_view();
    if (!account || !team) {
        return std::nullopt;
    }
    const CollectionBrowseState& browse = collections[index_of(kind)];
    // The view points into the browse state and is copied into the query below. A search of only
    // white space is sent as no search at all.
    const std::string_view search = trim_white_space(browse.search.text);
    CollectionQuery asked{
        .team_id = *team,
        .search = search.empty() ? std::nullopt : std::optional<std::string>(search),
        .sort = browse.sort_key,
        .descending = browse.sort_descending};
    if (browse.extra_filter) {
        asked.tags = browse.extra_filter->chosen;
    }
    asked.track_id = browse.track_filter_value;
    // The event and driver filters are kept once for the panel, not per collection, and must not
    // leak into laps or track definitions. Of several chosen drivers only the first goes into the
    // query.
    if (kind == CollectionKind::outings) {
        asked.event_id = collections_event_filter;
        if (driver_chosen && !driver_chosen->empty()) {
            asked.driver = driver_chosen->front();
        }
    }
    // Either end of the range may be open. The flag tells the day bound which end is meant: false
    // for the first day, true for the last.
    if (browse.date_range) {
        if (browse.date_range->start) {
            asked.from = collection_day_bound(*browse.date_range->start, false);
        }
        if (browse.date_range->end) {
            asked.to = collection_day_bound(*browse.date_range->end, true);
        }
    }
    return asked;
}

void OrsoltCloud::load_collection(CollectionKind kind, kui::Context<OrsoltCloud>& cx) {
    auto asked = collection_query(kind);
    // Without an account or a team there is nothing to ask, and the last query stays as it was.
    if (!asked) {
        cx.notify();
        return;
    }
    // Indexed by kind, so the texts must follow the order of the enumeration: track definitions,
    // laps, outings.
    static constexpr const char* filtering[] = {"Filtering Track Definitions\u2026",
                                                "Filtering laps\u2026", "Filtering outings\u2026"};
    if (host) {
        // Posted before the query is moved into last_queries, which empties it. The fresh flag
        // marks a new first page, as against the further pages of load_more.
        host->session_loop().post(
            LoadCollection{.query = resource_query_of(*asked), .fresh = true, .kind = kind});
    }
    last_queries[index_of(kind)] = std::move(asked);
    status_text = filtering[index_of(kind)];
    cx.notify();
}

namespace {

// The selects use an empty value for "no choice", while a query needs the filter to be absent;
// this turns the one into the other.
std::optional<std::string> unless_empty(std::optional<std::string> value) {
    return value && !value->empty() ? value : std::nullopt;
}

}  // namespace

void OrsoltCloud::choose_collection_track(CollectionKind kind, std::optional<std::string> value,
                                          kui::Context<OrsoltCloud>& cx) {
    CollectionBrowseState& browse = collections[index_of(kind)];
    browse.track_filter_value = unless_empty(std::move(value));
    // The select is set from the stored filter, so both agree even when the choice came from
    // elsewhere; no filter becomes the empty value again.
    browse.track_select.select_value(browse.track_filter_value.value_or(""));
    load_collection(kind, cx);
}

void OrsoltCloud::choose_collection_tags(CollectionKind kind, std::vector<std::string> tags,
                                         kui::Context<OrsoltCloud>& cx) {
    auto& extra = collections[index_of(kind)].extra_filter;
    // Choosing the same tags again does not reload. The comparison is by order too, so the same
    // tags in another order count as a change.
    if (!extra || extra->chosen == tags) {
        return;
    }
    // The query reads the first list and the control shows the second, so both must change
    // together. The copy comes before the move.
    extra->chosen = tags;
    extra->state.chosen = std::move(tags);
    load_collection(kind, cx);
}

void OrsoltCloud::choose_outing_event(std::optional<std::string> value,
                                      kui::Context<OrsoltCloud>& cx) {
    collections_event_filter = unless_empty(std::move(value));
    collections_event_select.select_value(collections_event_filter.value_or(""));
    load_collection(CollectionKind::outings, cx);
}

void OrsoltCloud::choose_outing_driver(std::vector<std::string> chosen,
                                       kui::Context<OrsoltCloud>& cx) {
    // Unlike the track, tag and event choices, this one does not load. The driver takes effect
    // with the next load of the outings, for example through apply_filters.
    driver_choice.chosen = chosen;
    driver_chosen = std::move(chosen);
    cx.notify();
}

void OrsoltCloud::apply_filters(CollectionKind kind, bool local, kui::Context<OrsoltCloud>& cx) {
    // With local filters the rows at hand are only drawn again; no request goes out.
    if (local) {
        cx.notify();
        return;
    }
    load_collection(kind, cx);
}

void OrsoltCloud::clear_collection_filters(CollectionKind kind, kui::Context<OrsoltCloud>& cx) {
    // Filters and their controls are cleared in pairs, since a control left alone would still show
    // a choice that the query no longer has. The sort order is not a filter and stays.
    CollectionBrowseState& browse = collections[index_of(kind)];
    browse.track_filter_value.reset();
    browse.search.text.clear();
    browse.track_select.select_value("");
    if (browse.extra_filter) {
        browse.extra_filter->chosen.clear();
        browse.extra_filter->state.chosen.clear();
    }
    if (browse.date_range) {
        *browse.date_range = {};
    }
    // These filters belong to the outings alone, so clearing another collection must leave them as
    // they are.
    if (kind == CollectionKind::outings) {
        collections_event_filter.reset();
        collections_event_select.select_value("");
        if (event_filter_selector)
            cx.app().update(*event_filter_selector,
                            [](EventFilterSelector& e, auto& ecx) { e.clear_selection(ecx); });
        driver_chosen.reset();
        driver_choice.chosen.clear();
    }
    load_collection(kind, cx);
}

void OrsoltCloud::sort_collection(CollectionKind kind, const CollectionColumn& column,
                                  kui::Context<OrsoltCloud>& cx) {
    if (!column.sort_key) {
        return;
    }
    CollectionBrowseState& browse = collections[index_of(kind)];
    // A click on the sorted column turns the order round; another column starts in its own first
    // order. If that is descending, three clicks give descending, ascending, descending.
    if (browse.sort_key == column.sort_key) {
        browse.sort_descending = !browse.sort_descending;
    } else {
        browse.sort_key = column.sort_key;
        browse.sort_descending = column.first_descending;
    }
    load_collection(kind, cx);
}

// Keeps the text without loading, so typing does not send a request for each key;
// search_collection does both.
void OrsoltCloud::edit_collection_search(CollectionKind kind, std::string text) {
    collections[index_of(kind)].search.text = std::move(text);
}

void OrsoltCloud::search_collection(CollectionKind kind, std::string text,
                                    kui::Context<OrsoltCloud>& cx) {
    edit_collection_search(kind, std::move(text));
    load_collection(kind, cx);
}

void OrsoltCloud::load_more(CollectionKind kind, kui::Context<OrsoltCloud>& cx) {
    // The next page continues the query last loaded, not the filters as they stand now. A search
    // text edited since then is not applied here, as the cursor belongs to the earlier query.
    const auto& last = last_queries[index_of(kind)];
    const auto& cursor = loaded[index_of(kind)].next_cursor;
    if (!host || !last || !cursor) {
        return;
    }
    orsolt::api::ResourceQuery query = resource_query_of(*last);
    query.cursor = *cursor;
    host->session_loop().post(
        LoadCollection{.query = std::move(query), .fresh = false, .kind = kind});
    cx.notify();
}

void OrsoltCloud::load_more_event_resources(const std::string& event_id, ManagedResourceKind kind,
                                            kui::Context<OrsoltCloud>& cx) {
    if (!host) {
        return;
    }
    // The event as the tab shows it: the account's online, otherwise the one kept for offline
    // use, whose page asks the cloud for its own team.
    std::optional<CachedCloudScope> cached;
    if (!online() && !connecting) {
        cached = cached_cloud_scope(cx.app());
    }
    // Both sides are vectors that already exist, so this binds a reference and copies nothing.
    const std::vector<CachedCurrentEvent>& events =
        cached ? cached->current_events : current_events;
    const CachedCurrentEvent* event = nullptr;
    for (const CachedCurrentEvent& listed : events) {
        if (listed.detail.id == event_id) {
            event = &listed;
            break;
        }
    }
    if (!event) {
        return;
    }
    // Every kind other than a track definition is served from the reference laps.
    const EventResourceList& list = kind == ManagedResourceKind::TrackDefinition
                                        ? event->detail.track_definition_list
                                        : event->detail.reference_lap_list;
    // The cursor is tested first, so a list without a next page leaves no key behind in the set.
    // The key joins event and kind, so both lists of one event can load at the same time.
    if (!list.next_cursor ||
        !event_loads_in_flight.insert(event_resource_load_key(event_id, kind)).second) {
        return;  // the last page is in, or the next one is on its way
    }
    host->session_loop().post(
        LoadEventResources{.organization_id = event->records.detail.event.organization.id,
                           .event_id = event_id,
                           .cursor = *list.next_cursor,
                           .kind = static_cast<CollectionKind>(static_cast<std::uint8_t>(kind))});
    cx.notify();
}

std::optional<ManagedDownloadRequest> OrsoltCloud::download_request_of(const CloudResourceRow& row,
                                                                       const kui::App& app) const {
    if (!runtime) {
        return std::nullopt;
    }
    // Without an account the key comes from the stored download scope, so copies fetched earlier
    // can still be found. With an account it comes from the account and the team in view.
    if (!account) {
        std::optional<DownloadScope> scope = download_scope(app);
        if (!scope) {
            return std::nullopt;
        }
        return ManagedDownloadRequest{.key = {.environment = scope->environment,
                                              .user_id = scope->user_id,
                                              .team_id = scope->team_id,
                                              .kind = row.kind,
                                              .resource_id = row.id},
                                      .user_name = scope->user_name,
                                      .team_name = scope->team_name,
                                      .name = row.name,
                                      .resource = row.snapshot,
                                      .track_name = row.track_name};
    }
    const auto team_id = team_in_view();
    if (!team_id) {
        return std::nullopt;
    }
    const OrganizationRef* team = find_team(account->teams, *team_id);
    return ManagedDownloadRequest{.key = {.environment = runtime->environment(),
                                          .user_id = account->user.id,
                                          .team_id = *team_id,
                                          .kind = row.kind,
                                          .resource_id = row.id},
                                  .user_name = account->user.display_name,
                                  .team_name = team ? team->name : *team_id,
                                  .name = row.name,
                                  .resource = row.snapshot,
                                  .track_name = row.track_name};
}

void OrsoltCloud::import_cloud_resource(const CloudResourceRow& row,
                                        kui::Context<OrsoltCloud>& cx) {
    auto request = download_request_of(row, cx.app());
    if (!request || !managed_downloads) {
        return;
    }
    const ManagedDownloads& store = managed_downloads->read(cx.app());
    // A second click during a download does nothing, so the same resource is not fetched twice at
    // once.
    if (store.download_in_progress(request->key)) {
        return;
    }
    // A local copy that still exists is opened at once.
    if (const ManagedDownload* local = store.find(request->key)) {
        // The store's record alone is not enough, since the file may have been removed meanwhile.
        // In that case the code falls through to a new download.
        if (auto path = store.local_path(*local); file_exists(path)) {
            start_managed_download(*request, cx);  // announces the copy
            // Sent only for a copy already on disk. On the path below the file is not there yet,
            // so nothing is announced as ready here.
            cx.emit(DownloadedFileReady{.path = *path, .kind = row.kind});
            return;
        }
    }
    start_managed_download(std::move(*request), cx);
    cx.notify();
}

}  // namespace kelvanor::desk
