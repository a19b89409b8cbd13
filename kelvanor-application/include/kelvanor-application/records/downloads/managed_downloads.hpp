#pragma once

// The persisted state of the managed downloads: every cloud resource
// downloaded into the managed downloads folder, and the cached view of each
// cloud scope with its current events. Keys are the cloud's camel-case ones;
// unknown keys are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/adjacent_enums.hpp"
#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

namespace kelvanor::application::records::downloads {

using cloud_catalog::EventDetail;
using cloud_catalog::LapPage;
using cloud_catalog::OrganizationRef;
using cloud_catalog::TrackDefinitionPage;
using cloud_catalog::UserSummary;
using workspace_document::ManagedResourceKind;

// The identity of a cloud resource.
struct ManagedResourceKey {
    std::string environment{};
    std::string user_id{};
    std::string team_id{};
    ManagedResourceKind kind{};
    std::string resource_id{};
    static const RecordSpec<ManagedResourceKey>& spec();
};

// The identity of a cloud scope: a user in a team.
struct ManagedScopeKey {
    std::string environment{};
    std::string user_id{};
    std::string team_id{};
    static const RecordSpec<ManagedScopeKey>& spec();
};

// The cloud's summary of a downloaded resource, tagged by its kind:
// {"kind":"lap","value":{...}}.
struct ManagedResourceSnapshot {
    using Alternatives = std::variant<cloud_catalog::TrackDefinitionSummary,
                                      cloud_catalog::LapSummary, cloud_catalog::OutingSummary>;
    Alternatives value;
    static const AdjacentEnumSpec<Alternatives>& spec();
};

// One downloaded resource.
struct ManagedDownload {
    ManagedResourceKey key{};
    std::string user_name{};
    std::string team_name{};
    std::string name{};
    std::optional<std::string> track_name{};
    std::string imported_at{};
    std::uint64_t size_bytes = 0;
    std::string relative_path{};
    std::optional<std::string> cache_instance{};
    std::optional<ManagedResourceSnapshot> resource{};
    static const RecordSpec<ManagedDownload>& spec();
};

// One current event of a cached scope.
struct CachedCurrentEvent {
    bool details_loaded = true;
    EventDetail detail{};
    TrackDefinitionPage track_definitions{};
    LapPage laps{};
    static const RecordSpec<CachedCurrentEvent>& spec();
};

// What the program last saw of one cloud scope.
struct CachedCloudScope {
    ManagedScopeKey key{};
    UserSummary user{};
    OrganizationRef team{};
    std::vector<CachedCurrentEvent> current_events{};
    std::string cached_at{};
    static const RecordSpec<CachedCloudScope>& spec();
};

// The persisted state of the managed downloads.
struct ManagedDownloads {
    std::vector<ManagedDownload> items{};
    std::vector<CachedCloudScope> cached_scopes{};
    static const RecordSpec<ManagedDownloads>& spec();
};

}  // namespace kelvanor::application::records::downloads
