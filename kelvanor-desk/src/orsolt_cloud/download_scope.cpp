// Whose content the cloud browser shows (online, or offline from a cached team scope), the
// managed downloads that belong to it, and finding or fetching the local copy of a resource that
// a saved workspace refers to.

#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {

namespace {

// The switch has no default label, so a compiler with switch warnings on can report an enumerator
// that lacks a case. A value outside the three named ones ends at "Resource".
const char* kind_name(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return "Track Definition";
        case ManagedResourceKind::Lap:
            return "Lap";
        case ManagedResourceKind::Outing:
            return "Outing";
    }
    return "Resource";
}

// Takes the optional path as the store's local_path hands it over, so callers need no test of
// their own. The error_code overload of exists does not throw for file system errors: a folder
// that can't be read counts as a missing file.
bool file_exists(const std::optional<std::filesystem::path>& path) {
    std::error_code error;
    return path && std::filesystem::exists(*path, error);
}

}  // namespace

// The live account comes first and the cached scope stands in without one. A signed-in account
// whose active team is not in its own list gives no scope at all; it does not fall back to the
// cache, which could name another team.
std::optional<DownloadScope> OrsoltCloud::download_scope(const kui::App& app) const {
    if (runtime && account) {
        const OrganizationRef* team = find_team(account->teams, account->active_team_id);
        if (!team)
            return std::nullopt;
        return DownloadScope{runtime->environment(), account->user.id, team->id,
                             account->user.display_name, team->name};
    }
    // While a connection is being made the account is not settled yet, so a cached scope is held
    // back. Callers can't tell this empty result from "nothing cached" and test connecting
    // themselves.
    if (connecting || !runtime)
        return std::nullopt;
    std::optional<CachedCloudScope> cached = cached_cloud_scope(app);
    if (!cached)
        return std::nullopt;
    return DownloadScope{cached->key.environment, cached->key.user_id, cached->key.team_id,
                         cached->user.display_name, cached->team.name};
}

// Needs the runtime for its environment, as a scope cached under another environment must not be
// offered here. The result is a copy, so the caller keeps no pointer into the store.
std::optional<CachedCloudScope> OrsoltCloud::cached_cloud_scope(const kui::App& app) const {
    if (!runtime || !managed_downloads)
        return std::nullopt;
    const CachedCloudScope* newest =
        managed_downloads->read(app).latest_cached_scope(runtime->environment());
    if (!newest)
        return std::nullopt;
    return *newest;
}

// Records the signed-in user with the active team, so that download_scope has something to answer
// with when there is no account. Without an account, or with an active team the account doesn't
// list, the store is left untouched.
void OrsoltCloud::store_cloud_scope(kui::Context<OrsoltCloud>& cx,
                                    std::chrono::system_clock::time_point now) {
    if (!account)
        return;
    const OrganizationRef* team = find_team(account->teams, account->active_team_id);
    if (!team)
        return;
    // Until the team's own list of current events came, the events held are another team's or
    // none: the stored ones stay as they are.
    const bool events_of_team = current_events_team == team->id;
    // The key is the same triple that download_scope reads back: environment, user and team.
    // Without a runtime the environment is stored empty.
    CachedCloudScope scope{
        .key = {runtime ? runtime->environment() : std::string(), account->user.id, team->id},
        .user = account->user,
        .team = *team,
        .current_events = events_of_team ? current_events : std::vector<CachedCurrentEvent>{},
        .cached_at = format_rfc3339(now)};
    // With no further page left every current event is listed: a stored one the list lacks is
    // no longer current.
    const bool replace_events = events_of_team && !current_events_cursor;
    // The scope is moved into the store, so it must not be read after this block. The event and
    // the notification follow the change, so what they set off sees the new scope.
    if (managed_downloads) {
        cx.app().update(*managed_downloads,
                        [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                            store.upsert_cached_scope(std::move(scope), replace_events, now);
                            mcx.emit(SavedValueChanged{});
                            mcx.notify();
                        });
    }
}

// The order of the tests decides the answer. A local copy is looked for first and needs no
// account, so a cached scope is enough to open it offline; fetching comes last and needs the
// account.
CloudReferenceResolution OrsoltCloud::resolve_cloud_reference(const CloudReference& reference,
                                                              kui::Context<OrsoltCloud>& cx) {
    if (!runtime || reference.environment != runtime->environment())
        return ResolvedNotApplicable{};
    std::optional<DownloadScope> scope = download_scope(cx.app());
    if (scope && managed_downloads) {
        if (auto path =
                find_managed_download_path(managed_downloads->read(cx.app()), reference, *scope))
            return ResolvedLocalCopy{*path};
    }
    // Not yet "unavailable": the account may still arrive, and the same reference can then be
    // resolved by another call.
    if (connecting)
        return ResolvedNotApplicable{};
    // A scope without an account is the offline, cached one. It could have found a local copy
    // above, but nothing can be fetched with it.
    if (!scope || !account)
        return ResolvedUnavailable{};

    // The request starts out with the active team and is changed below if the account also belongs
    // to the team that the reference names. With team A active and a reference to team B, a member
    // of both fetches under B; a user who isn't in B fetches under A.
    ManagedDownloadRequest request{.key = {reference.environment, scope->user_id, scope->team_id,
                                           reference.kind, reference.resource_id},
                                   .user_name = scope->user_name,
                                   .team_name = scope->team_name,
                                   .name = reference.name};
    if (const OrganizationRef* team = find_team(account->teams, reference.team_id)) {
        request.key.team_id = team->id;
        request.team_name = team->name;
    }
    // A download already running for the same key is reported as requested without starting a
    // second one. The test must come after the team is settled, as the team is part of the key.
    if (managed_downloads && managed_downloads->read(cx.app()).download_in_progress(request.key))
        return ResolvedRequested{std::move(request)};
    // Passed as a copy, since the caller still gets the request back in the result.
    start_managed_download(request, cx);
    return ResolvedRequested{std::move(request)};
}

// Ends in one of two ways: a success card straight away if the file is already on disk, or a
// registered operation with a progress card and a command for the runtime. Without a store it does
// nothing.
void OrsoltCloud::start_managed_download(ManagedDownloadRequest request,
                                         kui::Context<OrsoltCloud>& cx) {
    if (!managed_downloads)
        return;
    kui::Entity<ManagedDownloads> store = *managed_downloads;
    // The record alone proves nothing, as the file may have been deleted outside the program, so
    // the disk is asked too.
    if (const ManagedDownload* local = store.read(cx.app()).find(request.key)) {
        if (file_exists(store.read(cx.app()).local_path(*local))) {
            // Nothing runs for it: the card is its outcome, with nothing to cancel or await.
            const std::uint64_t id = ++last_upload_id;
            show_operation_status(
                id,
                {CloudOutcome{.kind = orsolt::ui::NotificationKind::Success,
                              .label = request.name,
                              .message = std::string("Imported ") + kind_name(request.key.kind) +
                                         " " + request.name,
                              .download = true}},
                cx);
            return;
        }
        // The record is there but its file is gone. Its key leaves the index that
        // downloads_of_kind filters by, and the record leaves the store, before the new download
        // is marked. The pointer found above must not be used after the removal.
        available_downloads.erase(request.key);
        cx.app().update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>& mcx) {
            s.remove(request.key);
            mcx.emit(SavedValueChanged{});
            mcx.notify();
        });
    }
    // Marked before the command is sent, so that a further resolve_cloud_reference for this key
    // finds it in progress. No SavedValueChanged goes out here, unlike for the removal above.
    cx.app().update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>& mcx) {
        s.mark_in_progress(request.key, "Preparing download\u2026");
        mcx.notify();
    });
    // The id ties together the running entry, the card and the command; the flag travels with the
    // command as its cancel signal.
    auto [id, flag] = register_operation();
    // Running before its card shows, so the card's Cancel is the download's.
    running_downloads[id] = RunningDownload{.request = request};
    show_operation_status(
        id, {CloudProgress{.label = request.name, .message = "Preparing...", .download = true}},
        cx);
    // The request is moved here, so this must stay its last use: the running entry and the card
    // above take their copies first.
    if (runtime)
        runtime->send_command(StartManagedDownload{
            .operation_id = id, .request = std::move(request), .cancel = flag});
}

// Clears first, so that without a store the index ends up empty instead of keeping old keys.
void OrsoltCloud::rebuild_managed_download_index(const kui::App& app) {
    available_downloads.clear();
    if (managed_downloads)
        available_downloads = present_download_keys(managed_downloads->read(app));
}

// Lists the records of one kind that belong to the current scope and whose keys are in
// available_downloads. A stored record whose key is missing from that index stays hidden until the
// index holds it.
std::vector<ManagedDownload> OrsoltCloud::downloads_of_kind(std::uint8_t kind,
                                                            const kui::App& app) const {
    std::vector<ManagedDownload> out;
    if (!managed_downloads)
        return out;
    std::optional<DownloadScope> scope = download_scope(app);
    // This return is what allows scope to be dereferenced in the loop: past it, a scope is missing
    // only while connecting, and the loop's test then stops before reading it.
    if (!connecting && !scope)
        return out;
    for (const ManagedDownload& download : managed_downloads->read(app).downloads) {
        const ManagedResourceKey& key = download.key;
        if (static_cast<std::uint8_t>(key.kind) != kind)
            continue;
        // Still applies while connecting, when the user and team are not compared: copies from
        // another environment stay out even then.
        if (runtime && key.environment != runtime->environment())
            continue;
        if (!connecting && (key.environment != scope->environment ||
                            key.user_id != scope->user_id || key.team_id != scope->team_id))
            continue;
        if (!available_downloads.contains(key))
            continue;
        out.push_back(download);
    }
    return out;
}

// The team is left out of the match on purpose of the signature: reference.team_id and
// scope.team_id are not read. A lap kept under team A is therefore found while team B is active,
// as long as the user is the same.
std::optional<std::filesystem::path> find_managed_download_path(const ManagedDownloads& store,
                                                                const CloudReference& reference,
                                                                const DownloadScope& scope) {
    for (const ManagedDownload& download : store.downloads) {
        const ManagedResourceKey& key = download.key;
        if (key.environment != reference.environment || key.kind != reference.kind ||
            key.resource_id != reference.resource_id || key.user_id != scope.user_id)
            continue;
        std::optional<std::filesystem::path> path = store.local_path(download);
        // A matching record without its file does not end the search, as the same resource may be
        // recorded again under another team.
        if (file_exists(path))
            return path;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
