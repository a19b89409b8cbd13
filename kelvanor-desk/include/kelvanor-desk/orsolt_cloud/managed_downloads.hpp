#pragma once
// Local copies of cloud resources kept in the managed downloads folder, and the team scopes cached
// for offline use. Held app-wide as an entity.

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_resource_status.hpp"
#include "kelvanor-desk/orsolt_cloud/track_outline_preview.hpp"

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "telemetry-lib/cloud/managed_download.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvanor::desk {

namespace catalog = application::records::cloud_catalog;
using telemetry::ManagedResourceKind;

// The cloud's summary of a resource as the browser listed it, by kind: kept whole with a local
// copy, so that its offline row shows what its online row showed.
using ManagedResourceSnapshot =
    std::variant<catalog::TrackDefinitionSummary, catalog::LapSummary, catalog::OutingSummary>;

struct ManagedScopeKey {
    std::string environment;
    std::string user_id;
    std::string team_id;
    friend bool operator==(const ManagedScopeKey&, const ManagedScopeKey&) = default;
};

struct ManagedResourceKey {
    std::string environment;
    std::string user_id;
    std::string team_id;
    ManagedResourceKind kind = ManagedResourceKind::TrackDefinition;
    std::string resource_id;
    friend bool operator==(const ManagedResourceKey&, const ManagedResourceKey&) = default;
    friend auto operator<=>(const ManagedResourceKey&, const ManagedResourceKey&) = default;
};

// One local copy: what it is, the cloud's summary of it, and where and for whom it was
// downloaded.
struct ManagedDownload {
    ManagedResourceKey key;
    std::string name;
    std::optional<std::string> track_name;
    std::string imported_at;  // RFC 3339
    std::optional<ManagedResourceSnapshot> resource;
    std::string user_name;
    std::string team_name;
    std::uint64_t size_bytes = 0;
    std::string relative_path;
    // The instance whose folder holds the copy; none for the shared folder. A present name that
    // is no folder name (the empty one among them) locates no folder at all.
    std::optional<std::string> cache_instance;
};

// Resources of one kind attached to an event: the ids the event names, in its order, and what
// its card shows of each one loaded so far; `next_cursor` while the cloud has more of them.
struct EventResourceItem {
    std::string id;
    std::string name;
    // The card's second line: a lap's time (its state while it has none), a definition's track.
    std::string secondary{};
    // What the cloud still does with a lap, when anything.
    std::optional<CloudResourceStatus> status{};
    // What an import keeps with the local copy: the summary and its track's name.
    std::optional<ManagedResourceSnapshot> snapshot{};
    std::optional<std::string> track_name{};
};
struct EventResourceList {
    std::vector<std::string> ids;
    std::vector<EventResourceItem> items;
    std::optional<std::string> next_cursor{};
};

struct CurrentEventDetail {
    std::string id;
    std::string name;
    std::optional<std::string> ends_at;  // RFC 3339
    // Known once the event's details are loaded.
    std::string starts_at;  // RFC 3339
    std::vector<application::records::cloud_catalog::EventSessionSummary> sessions;
    std::vector<application::records::cloud_catalog::EventScheduleDay> schedule;
    // What the event's card shows besides: its team, its time zone and its track.
    std::string organization_name{};
    std::optional<std::string> organization_logo_url{};
    std::optional<std::string> timezone{};
    std::optional<std::string> track_name{};
    std::optional<std::string> track_timezone{};
    // The asset path of the circuit picture under the card, when the track is a known circuit.
    std::optional<std::string> track_picture{};
    // The event's information text, paragraphs apart by blank lines.
    std::optional<std::string> general_info{};
    // The preview outlines of the event's track definitions, in the cloud's order.
    std::vector<std::vector<OutlinePoint>> track_outlines{};
    // The event's track definitions and reference laps.
    EventResourceList track_definition_list{};
    EventResourceList reference_lap_list{};
};

// The cloud's records of one current event: the event (only its summary until its details
// load) and the pages of its track definitions and reference laps loaded so far.
struct CurrentEventRecords {
    catalog::EventDetail detail;
    catalog::TrackDefinitionPage track_definitions;
    catalog::LapPage laps;
};

struct CachedCurrentEvent {
    bool details_loaded = false;
    CurrentEventRecords records;
    // What the tab draws, built from `records` (current_event_records.hpp).
    CurrentEventDetail detail;
};

struct CachedCloudScope {
    ManagedScopeKey key;
    UserSummary user;
    OrganizationRef team;
    std::vector<CachedCurrentEvent> current_events;
    std::string cached_at;  // RFC 3339
};

// A download asked for: the resource's key, the names of user and team, and its name.
struct ManagedDownloadRequest {
    ManagedResourceKey key;
    std::string user_name;
    std::string team_name;
    std::string name;
    // Kept with the copy, for its offline table: the summary as the browser listed it.
    std::optional<ManagedResourceSnapshot> resource = std::nullopt;
    std::optional<std::string> track_name = std::nullopt;
};

// What a download's row tells once a cancel is asked for.
inline constexpr const char* download_cancelling_status = "Cancelling\u2026";

// A download of the browser that runs now: what it fetches, its stage, and how many bytes of
// how many it has (the total is 0 while it is not known). Once a cancel is asked for, its stage
// says so and the runtime's later progress reports are dropped.
struct RunningDownload {
    ManagedDownloadRequest request;
    std::string stage = "Preparing...";
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool cancelling = false;

    // The share done in percent, 0..100: 0 while the total is not known.
    float percent_done() const;
};

struct ManagedDownloads {
    // Kept when a copy is recorded or removed (SavedValueChanged), not at every progress step.
    static constexpr SaveTrigger save_trigger = SaveTrigger::on_change_event;

    // This run's folder, where new copies go; the program's data folder, below which other
    // instances keep theirs; and this run's instance identity (empty for the installed copy),
    // recorded with each new copy.
    std::filesystem::path folder;
    std::filesystem::path data_root;
    std::string instance;
    // This run's instance as a copy records it: none for the installed copy.
    std::optional<std::string> own_instance() const {
        return instance.empty() ? std::nullopt : std::optional(instance);
    }
    std::vector<ManagedDownload> downloads;
    std::vector<CachedCloudScope> cached_scopes;
    std::vector<ManagedResourceKey> in_progress;
    std::vector<std::string> in_progress_status;  // beside in_progress

    // Where the download's file lies: the downloads folder of its cache instance joined with its
    // relative path. Nothing when the path is empty, absolute or holds a "." or ".." part (so it
    // can neither leave the folder nor name the folder itself), or when the cache instance is no
    // safe folder name.
    std::optional<std::filesystem::path> local_path(const ManagedDownload& download) const;
    const ManagedDownload* find(const ManagedResourceKey& key) const;
    bool download_in_progress(const ManagedResourceKey& key) const;
    void mark_in_progress(const ManagedResourceKey& key, std::string status);
    // The download of `key` runs no more: its row shows no progress.
    void clear_in_progress(const ManagedResourceKey& key);
    // Removes the record of `key`; false when there was none.
    bool remove(const ManagedResourceKey& key);
    // The newest cached scope of `environment` by `cached_at` (the later in the list on a tie).
    const CachedCloudScope* latest_cached_scope(std::string_view environment) const;
    // Stores a freshly fetched scope in place of the one with its key. Only events with loaded
    // details are kept: an event listed without them keeps the details stored for it, and unless
    // `replace_events` (the scope lists every current event) the stored loaded events it does not
    // list stay too. Then every cached event that has ended by `now` goes; an end that does not
    // read as a date-time keeps its event.
    void upsert_cached_scope(CachedCloudScope scope, bool replace_events,
                             std::chrono::system_clock::time_point now);
    // Drops every cached event that has ended by `now` (an end that does not read as a date-time
    // keeps its event); true when any went.
    bool drop_ended_events(std::chrono::system_clock::time_point now);
};

// True for an instance name that can be a folder: 1 to 128 ASCII letters, digits, hyphens, full
// stops and underscores, not ending with a full stop.
bool is_cache_instance_name(std::string_view name);

// The instant an RFC 3339 date-time names; nothing when it does not parse.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);
// The instant in UTC as RFC 3339 with milliseconds ("2025-05-03T10:00:00.000Z").
std::string format_rfc3339(std::chrono::system_clock::time_point instant);

// "{n} B", then KiB, MiB and GiB with one digit after the point.
std::string format_byte_size(std::uint64_t bytes);
// "{done} / {total}", each as format_byte_size writes it.
std::string format_transfer_progress(std::uint64_t done, std::uint64_t total);

}  // namespace kelvanor::desk
