#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"

#include "kelvanor-desk/persistence/persistent_storage.hpp"

#include "kelvanor-application/records/downloads/managed_downloads.hpp"

namespace kelvanor::desk {

namespace {

namespace stored = application::records::downloads;
namespace catalog = application::records::cloud_catalog;

ManagedResourceKind kind_of(application::records::workspace_document::ManagedResourceKind kind) {
    return static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
}
application::records::workspace_document::ManagedResourceKind stored_kind(
    ManagedResourceKind kind) {
    return static_cast<application::records::workspace_document::ManagedResourceKind>(
        static_cast<std::uint8_t>(kind));
}

std::optional<telemetry::TrackRef> track_of(const std::optional<catalog::TrackRef>& track) {
    if (!track)
        return std::nullopt;
    return telemetry::TrackRef{.name = track->name};
}
std::optional<catalog::TrackRef> stored_track(const std::optional<telemetry::TrackRef>& track) {
    if (!track)
        return std::nullopt;
    catalog::TrackRef out;
    out.name = track->name;
    return out;
}

// The summary's fields that the offline tables and filters read.
ManagedResourceSnapshot snapshot_of(const stored::ManagedResourceSnapshot& snapshot) {
    struct Read {
        ManagedResourceSnapshot operator()(const catalog::TrackDefinitionSummary& s) const {
            return telemetry::TrackDefinitionSummary{.track = {.name = s.track.name},
                                                     .updated_at = s.updated_at};
        }
        ManagedResourceSnapshot operator()(const catalog::LapSummary& s) const {
            return telemetry::LapSummary{
                .track = track_of(s.track), .tags = s.tags, .recorded_at = s.recorded_at};
        }
        ManagedResourceSnapshot operator()(const catalog::OutingSummary& s) const {
            telemetry::OutingSummary out{.event = std::nullopt,
                                         .drivers = {},
                                         .tags = s.tags,
                                         .track_name = s.track_name,
                                         .start_timestamp = s.start_timestamp};
            if (s.event)
                out.event = telemetry::EventRef{.id = s.event->id, .name = s.event->name};
            for (const catalog::OutingDriver& driver : s.drivers)
                out.drivers.push_back(
                    {.user_id = driver.user_id, .display_name = driver.display_name});
            return out;
        }
    };
    return std::visit(Read{}, snapshot.value);
}

// The same fields in the cloud's record, for the resource `id`; the others keep their defaults.
stored::ManagedResourceSnapshot stored_snapshot(const ManagedResourceSnapshot& snapshot,
                                                const std::string& id) {
    struct Write {
        const std::string& id;
        stored::ManagedResourceSnapshot operator()(
            const telemetry::TrackDefinitionSummary& s) const {
            catalog::TrackDefinitionSummary out;
            out.id = id;
            out.track.name = s.track.name;
            out.updated_at = s.updated_at;
            return {out};
        }
        stored::ManagedResourceSnapshot operator()(const telemetry::LapSummary& s) const {
            catalog::LapSummary out;
            out.id = id;
            out.track = stored_track(s.track);
            out.tags = s.tags;
            out.recorded_at = s.recorded_at;
            return {out};
        }
        stored::ManagedResourceSnapshot operator()(const telemetry::OutingSummary& s) const {
            catalog::OutingSummary out;
            out.id = id;
            if (s.event)
                out.event = catalog::NamedResourceRef{.id = s.event->id, .name = s.event->name};
            for (const telemetry::OutingDriver& driver : s.drivers)
                out.drivers.push_back(
                    {.user_id = driver.user_id, .display_name = driver.display_name});
            out.tags = s.tags;
            out.track_name = s.track_name;
            out.start_timestamp = s.start_timestamp;
            return {out};
        }
    };
    return std::visit(Write{id}, snapshot);
}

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
    out.cache_instance = item.cache_instance.value_or("");
    if (item.resource)
        out.resource = snapshot_of(*item.resource);
    return out;
}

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
    if (!download.cache_instance.empty())
        out.cache_instance = download.cache_instance;
    if (download.resource)
        out.resource = stored_snapshot(*download.resource, download.key.resource_id);
    return out;
}

// Whose catalog a scope is and when it was seen, which is what picks the team shown offline.
// Its current events are held in the browser's own form and start empty after a restart.
CachedCloudScope scope_of(const stored::CachedCloudScope& scope) {
    return {.key = {.environment = scope.key.environment,
                    .user_id = scope.key.user_id,
                    .team_id = scope.key.team_id},
            .user = {.id = scope.user.id,
                     .email = scope.user.email,
                     .display_name = scope.user.display_name,
                     .avatar_url = scope.user.avatar_url},
            .team = {.id = scope.team.id, .name = scope.team.name, .logo_url = scope.team.logo_url},
            .current_events = {},
            .cached_at = scope.cached_at};
}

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
    out.cached_at = scope.cached_at;
    return out;
}

}  // namespace

std::expected<ManagedDownloads, std::string> PersistedForm<ManagedDownloads>::decode(
    const Json& value) {
    auto read = application::read_value<application::Record<stored::ManagedDownloads>>(value);
    if (!read)
        return std::unexpected(read.error());
    ManagedDownloads out;
    for (const stored::ManagedDownload& item : read->items) {
        // One record per resource: a later record of the same resource replaces the earlier.
        ManagedDownload download = download_of(item);
        out.remove(download.key);
        out.downloads.push_back(std::move(download));
    }
    for (const stored::CachedCloudScope& kept : read->cached_scopes) {
        // One scope per key: the later one is the newer.
        CachedCloudScope scope = scope_of(kept);
        std::erase_if(out.cached_scopes,
                      [&](const CachedCloudScope& s) { return s.key == scope.key; });
        out.cached_scopes.push_back(std::move(scope));
    }
    return out;
}

Json PersistedForm<ManagedDownloads>::encode(const ManagedDownloads& value) {
    stored::ManagedDownloads out;
    for (const ManagedDownload& download : value.downloads)
        out.items.push_back(stored_download(download));
    for (const CachedCloudScope& scope : value.cached_scopes)
        out.cached_scopes.push_back(stored_scope(scope));
    return application::write_value<application::Record<stored::ManagedDownloads>>(out);
}

kui::Entity<ManagedDownloads> open_managed_downloads(kui::App& app, std::filesystem::path folder) {
    kui::Entity<ManagedDownloads> store =
        app.has_global<PersistentStorage>()
            ? app.global_mut<PersistentStorage>().register_entity<ManagedDownloads>(
                  managed_downloads_key, app)
            : app.new_entity_with(ManagedDownloads{});
    // The folder belongs to this run's instance, not to the stored records; setting it is no
    // change to keep.
    app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.folder = std::move(folder);
    });
    return store;
}

}  // namespace kelvanor::desk
