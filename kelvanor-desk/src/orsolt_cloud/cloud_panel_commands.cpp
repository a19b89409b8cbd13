// The cloud panel's own commands: signing in and out, switching tabs, loading the collections
// page by page and importing a resource. Each posts to the runtime and returns at once.

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <ctime>

namespace kelvanor::desk {
namespace {

constexpr std::uint32_t collection_page_size = 50;
constexpr const char* starting_sign_in_text = "Starting browser sign-in\u2026";

std::size_t index_of(CollectionKind kind) {
    return static_cast<std::size_t>(kind);
}

orsolt::api::ResourceQuery resource_query_of(const CollectionQuery& asked) {
    orsolt::api::ResourceQuery query;
    query.organization_id = asked.team_id;
    query.limit = collection_page_size;
    query.q = asked.search;
    query.sort = asked.sort;
    query.order = asked.descending ? "desc" : "asc";
    return query;
}

bool file_exists(const std::optional<std::filesystem::path>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

}  // namespace

void OrsoltCloud::sign_in(kui::Context<OrsoltCloud>& cx) {
    if (!host || signing_in) {
        return;
    }
    signing_in = true;
    status_text = starting_sign_in_text;
    host->session_loop().post(SignIn{});
    cx.notify();
}

void OrsoltCloud::cancel_sign_in(kui::Context<OrsoltCloud>& cx) {
    if (!host || !signing_in) {
        return;
    }
    host->session_loop().cancel_sign_in();
    cx.notify();
}

void OrsoltCloud::sign_out(kui::Context<OrsoltCloud>& cx) {
    if (!host || !account) {
        return;
    }
    host->session_loop().post(SignOut{});
    cx.notify();
}

void OrsoltCloud::set_tab(CloudTab chosen, kui::Context<OrsoltCloud>& cx) {
    if (tab == chosen) {
        return;
    }
    tab = chosen;
    if (tab == CloudTab::live_devices) {
        start_live_device_discovery(cx);
    }
    cx.notify();
}

void OrsoltCloud::load_current_events(kui::Context<OrsoltCloud>& cx) {
    const auto team = team_in_view();
    if (!host || !account || !team) {
        return;
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    const telemetry::CalendarDate today{.year = utc.tm_year + 1900,
                                        .month = static_cast<std::uint8_t>(utc.tm_mon + 1),
                                        .day = static_cast<std::uint8_t>(utc.tm_mday)};
    orsolt::api::ResourceQuery query;
    query.organization_id = *team;
    query.limit = event_list_page_size;
    query.from = collection_day_bound(today, false);
    current_events_query = {.team_id = *team};
    host->session_loop().post(LoadEvents{.query = std::move(query)});
    cx.notify();
}

void OrsoltCloud::reload_tab(kui::Context<OrsoltCloud>& cx) {
    switch (tab) {
        case CloudTab::track_definitions:
        case CloudTab::laps:
        case CloudTab::outings:
            load_collection(static_cast<CollectionKind>(static_cast<std::uint8_t>(tab)), cx);
            return;
        case CloudTab::live_devices:
            start_live_device_discovery(cx);
            return;
        case CloudTab::current_event:
            load_current_events(cx);
            return;
        case CloudTab::downloaded_content:
            break;
    }
    cx.notify();
}

void OrsoltCloud::start_live_device_discovery(kui::Context<OrsoltCloud>& cx) {
    const auto team = team_in_view();
    if (!host || !account || !team) {
        return;
    }
    ++discovery_generation;
    discovery_running = true;
    discovery_started_at = std::chrono::steady_clock::now();
    host->session_loop().post(
        LoadLiveDevices{.organization_id = *team, .generation = discovery_generation});
    cx.notify();
}

void OrsoltCloud::load_collection(CollectionKind kind, kui::Context<OrsoltCloud>& cx) {
    const auto team = team_in_view();
    if (!host || !account || !team) {
        return;
    }
    const CollectionBrowseState& browse = collections[index_of(kind)];
    CollectionQuery asked{
        .team_id = *team,
        .search = browse.search.text.empty() ? std::nullopt : std::optional(browse.search.text),
        .sort = browse.sort_key,
        .descending = browse.sort_descending};
    last_queries[index_of(kind)] = asked;
    loaded[index_of(kind)].loading = true;
    host->session_loop().post(
        LoadCollection{.query = resource_query_of(asked), .fresh = true, .kind = kind});
    cx.notify();
}

void OrsoltCloud::sort_collection(CollectionKind kind, const CollectionColumn& column,
                                  kui::Context<OrsoltCloud>& cx) {
    if (!column.sort_key) {
        return;
    }
    CollectionBrowseState& browse = collections[index_of(kind)];
    if (browse.sort_key == column.sort_key) {
        browse.sort_descending = !browse.sort_descending;
    } else {
        browse.sort_key = column.sort_key;
        browse.sort_descending = column.first_descending;
    }
    load_collection(kind, cx);
}

void OrsoltCloud::search_collection(CollectionKind kind, std::string text,
                                    kui::Context<OrsoltCloud>& cx) {
    CollectionBrowseState& browse = collections[index_of(kind)];
    if (browse.search.text == text) {
        return;
    }
    browse.search.text = std::move(text);
    load_collection(kind, cx);
}

void OrsoltCloud::load_more(CollectionKind kind, kui::Context<OrsoltCloud>& cx) {
    const auto& last = last_queries[index_of(kind)];
    const auto& cursor = loaded[index_of(kind)].next_cursor;
    if (!host || !last || !cursor) {
        return;
    }
    orsolt::api::ResourceQuery query = resource_query_of(*last);
    query.cursor = *cursor;
    loaded[index_of(kind)].loading = true;
    host->session_loop().post(
        LoadCollection{.query = std::move(query), .fresh = false, .kind = kind});
    cx.notify();
}

std::optional<ManagedDownloadRequest> OrsoltCloud::download_request_of(
    const CloudResourceRow& row) const {
    const auto team_id = team_in_view();
    if (!runtime || !account || !team_id) {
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
                                  .name = row.name};
}

void OrsoltCloud::import_cloud_resource(const CloudResourceRow& row,
                                        kui::Context<OrsoltCloud>& cx) {
    auto request = download_request_of(row);
    if (!request || !managed_downloads) {
        return;
    }
    const ManagedDownloads& store = managed_downloads->read(cx.app());
    if (store.download_in_progress(request->key)) {
        return;
    }
    // A local copy that still exists is opened at once.
    if (const ManagedDownload* local = store.find(request->key)) {
        if (auto path = store.local_path(*local); file_exists(path)) {
            start_managed_download(*request, cx);  // announces the copy
            cx.emit(DownloadedFileReady{.path = *path, .kind = row.kind});
            return;
        }
    }
    start_managed_download(*request, cx);
    running_downloads[last_upload_id] = std::move(*request);
    cx.notify();
}

}  // namespace kelvanor::desk
