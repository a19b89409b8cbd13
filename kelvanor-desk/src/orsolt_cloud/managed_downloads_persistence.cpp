/*
 * Converts the managed downloads store to and from its stored record, and opens the store for an
 * app. Decoding and encoding run through paired converters that copy field by field, so a new
 * field has to be added to both or it is lost at the next save. Transfers under way, the folders
 * and the instance name are not written. Opening therefore loads the records first, then sets this
 * run's folders, and last starts the housekeeping that drops ended events.
 */
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/orsolt_cloud/current_event_records.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_housekeeping.hpp"

#include "kelvanor-application/records/downloads/managed_downloads.hpp"

namespace kelvanor::desk {

namespace {

namespace stored = application::records::downloads;

// The kind is carried over by its number, here and in stored_kind, so both enumerations must give
// the same kind the same value.
ManagedResourceKind kind_of(application::records::workspace_document::ManagedResourceKind kind) {
    return static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
}
application::records::workspace_document::ManagedResourceKind stored_kind(
    ManagedResourceKind kind) {
    return static_cast<application::records::workspace_document::ManagedResourceKind>(
        static_cast<std::uint8_t>(kind));
}

// Counterpart of stored_download: a field copied in one belongs in the other too.
ManagedDownload download_of(const stored::ManagedDownload& item) {
    ManagedDownload out;
    out.key = {.environment = item.key.environment,
               .user_id = item.key.user_id,
               .team_id = item.key.team_id,
               .kind = kind_of(item.key.kind),
               .resource_id = item.key.resource_id};
    out.user_name = item.user_name;
    out.team_name = item.team_name;
    out.name = item.name;
    out.track_name = item.track_name;
    out.imported_at = item.imported_at;
    out.size_bytes = item.size_bytes;
    out.relative_path = item.relative_path;
    out.cache_instance = item.cache_instance;
    // The stored form wraps the summary in a snapshot whose value is the summary itself. A record
    // without one stays without.
    if (item.resource)
        out.resource = item.resource->value;
    return out;
}

// The key is copied whole, since decode tells records apart by it.
stored::ManagedDownload stored_download(const ManagedDownload& download) {
    stored::ManagedDownload out;
    out.key = {.environment = download.key.environment,
               .user_id = download.key.user_id,
               .team_id = download.key.team_id,
               .kind = stored_kind(download.key.kind),
               .resource_id = download.key.resource_id};
    out.user_name = download.user_name;
    out.team_name = download.team_name;
    out.name = download.name;
    out.track_name = download.track_name;
    out.imported_at = download.imported_at;
    out.size_bytes = download.size_bytes;
    out.relative_path = download.relative_path;
    out.cache_instance = download.cache_instance;
    if (download.resource)
        out.resource = stored::ManagedResourceSnapshot{*download.resource};
    return out;
}

// Whose catalog a scope is, when it was seen, and its current events with their details.
CachedCloudScope scope_of(const stored::CachedCloudScope& scope) {
    // current_events starts empty here and is filled by the loop below, because each event needs
    // its detail worked out.
    CachedCloudScope out{
        .key = {.environment = scope.key.environment,
                .user_id = scope.key.user_id,
                .team_id = scope.key.team_id},
        .user = {.id = scope.user.id,
                 .email = scope.user.email,
                 .display_name = scope.user.display_name,
                 .avatar_url = scope.user.avatar_url},
        .team = {.id = scope.team.id, .name = scope.team.name, .logo_url = scope.team.logo_url},
        .current_events = {},
        .cached_at = scope.cached_at};
    for (const stored::CachedCurrentEvent& kept : scope.current_events) {
        CachedCurrentEvent event{.details_loaded = kept.details_loaded,
                                 .records = {.detail = kept.detail,
                                             .track_definitions = kept.track_definitions,
                                             .laps = kept.laps},
                                 .detail = {}};
        // The detail is not stored but derived from the records, so this has to follow the filling
        // of event.records.
        event.detail = current_event_detail(event.records);
        out.current_events.push_back(std::move(event));
    }
    return out;
}

// Leaves out event.detail, which scope_of rebuilds from the detail, track definitions and laps
// kept here.
stored::CachedCloudScope stored_scope(const CachedCloudScope& scope) {
    stored::CachedCloudScope out;
    out.key = {.environment = scope.key.environment,
               .user_id = scope.key.user_id,
               .team_id = scope.key.team_id};
    out.user = {.id = scope.user.id,
                .email = scope.user.email,
                .display_name = scope.user.display_name,
                .avatar_url = scope.user.avatar_url};
    out.team = {.id = scope.team.id, .name = scope.team.name, .logo_url = scope.team.logo_url};
    for (const CachedCurrentEvent& event : scope.current_events) {
        stored::CachedCurrentEvent kept;
        kept.details_loaded = event.details_loaded;
        kept.detail = event.records.detail;
        kept.track_definitions = event.records.track_definitions;
        kept.laps = event.records.laps;
        out.current_events.push_back(std::move(kept));
    }
    out.cached_at = scope.cached_at;
    return out;
}

}  // namespace

// A record that cannot be read gives the error and no partly filled store. Ended events are not
// dropped here; that is left to the housekeeping turns and to later scope updates.
std::expected<ManagedDownloads, std::string> PersistedForm<ManagedDownloads>::decode(
    const Json& value) {
    auto read = application::read_value<application::Record<stored::ManagedDownloads>>(Json(value));
    if (!read)
        return std::unexpected(read.error());
    ManagedDownloads out;
    for (const stored::ManagedDownload& item : read->items) {
        // One record per resource: a later record of the same resource replaces the earlier.
        ManagedDownload download = download_of(item);
        // Removing first and appending after moves a repeated resource to the end: records A1, B,
        // A2 load as B, A2.
        out.remove(download.key);
        out.downloads.push_back(std::move(download));
    }
    for (const stored::CachedCloudScope& kept : read->cached_scopes) {
        // One scope per key: the later one is the newer.
        CachedCloudScope scope = scope_of(kept);
        // Appending the survivor at the back also suits latest_cached_scope, which prefers the
        // later entry when cached_at is equal.
        std::erase_if(out.cached_scopes,
                      [&](const CachedCloudScope& s) { return s.key == scope.key; });
        out.cached_scopes.push_back(std::move(scope));
    }
    return out;
}

// Writes downloads and scopes in list order, which decode depends on to decide which duplicate is
// the later.
Json PersistedForm<ManagedDownloads>::encode(const ManagedDownloads& value) {
    stored::ManagedDownloads out;
    for (const ManagedDownload& download : value.downloads)
        out.items.push_back(stored_download(download));
    for (const CachedCloudScope& scope : value.cached_scopes)
        out.cached_scopes.push_back(stored_scope(scope));
    return application::write_value<application::Record<stored::ManagedDownloads>>(out);
}

// The caller receives the store with its folders already set, so local_path can be used at once.
kui::Entity<ManagedDownloads> open_managed_downloads(kui::App& app, std::filesystem::path folder,
                                                     std::filesystem::path data_root,
                                                     std::string instance) {
    // With a PersistentStorage in the app the store is registered there under its key. Without one
    // it starts empty and is a plain entity, with no storage attached by this function.
    kui::Entity<ManagedDownloads> store =
        app.has_global<PersistentStorage>()
            ? app.global_mut<PersistentStorage>().register_entity<ManagedDownloads>(
                  managed_downloads_key, app)
            : app.new_entity_with(ManagedDownloads{});
    // The folders belong to this run's instance, not to the stored records; setting them is no
    // change to keep.
    app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        // The three values are moved in, so the parameters must not be read after this update.
        s.folder = std::move(folder);
        s.data_root = std::move(data_root);
        s.instance = std::move(instance);
    });
    // The housekeeping holds the store only weakly. It does not keep the store alive, and its loop
    // ends at the first turn that finds the store gone.
    start_managed_downloads_housekeeping(app, store);
    return store;
}

}  // namespace kelvanor::desk
