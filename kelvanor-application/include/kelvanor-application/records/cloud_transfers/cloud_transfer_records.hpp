#pragma once

// The records that move files to and from the cloud service: the bodies of
// the lap, outing and track definition imports (written only, every key
// written, none as null, but a new track's location and time zone), and the
// upload sessions, imports, download tickets and artifacts the service
// answers with (read from response bodies, unknown keys skipped). Keys are
// the service's camel-case ones.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"

namespace kelvanor::application::records::cloud_transfers {

// One file of an import or upload.
struct FileDescriptor {
    std::string client_file_id{};
    std::string file_name{};
    std::string content_type{};
    std::uint64_t size_bytes = 0;
    std::string sha256{};
    static const RecordSpec<FileDescriptor>& spec();
};

// An import into an organization.
struct OrganizationImportTarget {
    std::string kind{};
    std::string organization_id{};
    static const RecordSpec<OrganizationImportTarget>& spec();
};

// Where an imported outing goes.
struct OutingImportTarget {
    std::string organization_id{};
    std::optional<std::string> event_id{};
    std::optional<std::string> session_id{};
    std::optional<std::string> device_id{};
    static const RecordSpec<OutingImportTarget>& spec();
};

// One uploaded part of a file.
struct CompletedPart {
    std::uint32_t part_number = 0;
    std::string etag{};
    std::optional<std::uint64_t> size_bytes{};
    static const RecordSpec<CompletedPart>& spec();
};

// The service's description of an upload in progress.
struct UploadSession {
    std::string id{};
    std::string import_id{};
    std::string client_file_id{};
    std::string state{};
    std::uint64_t part_size_bytes = 0;
    std::uint32_t total_parts = 0;
    std::vector<CompletedPart> completed_parts{};
    std::string expires_at{};
    static const RecordSpec<UploadSession>& spec();
};

// One file of an import.
struct ImportFileSummary {
    std::string client_file_id{};
    std::string state{};
    std::optional<std::string> artifact_id{};
    std::optional<std::string> error{};
    static const RecordSpec<ImportFileSummary>& spec();
};

// The service's description of an import.
struct ImportSummary {
    std::string id{};
    std::string kind{};
    std::string state{};
    std::vector<ImportFileSummary> files{};
    std::optional<std::string> job_id{};
    std::vector<std::string> created_resource_ids{};
    std::optional<Problem> error{};  // why the import failed
    std::string created_at{};
    std::string updated_at{};
    std::string expires_at{};
    static const RecordSpec<ImportSummary>& spec();
};

// The service's permission to fetch one file.
struct DownloadTicket {
    std::string url{};
    std::string method{};
    std::map<std::string, std::string, std::less<>> headers{};
    std::string expires_at{};
    std::string file_name{};
    std::string content_type{};
    std::uint64_t size_bytes = 0;
    std::optional<std::string> sha256{};
    static const RecordSpec<DownloadTicket>& spec();
};

// A file the service produced that can be downloaded.
struct ArtifactSummary {
    std::string id{};
    std::string kind{};
    std::string state{};
    std::string file_name{};
    std::string content_type{};
    std::optional<std::uint64_t> size_bytes{};
    std::optional<std::string> sha256{};
    std::optional<std::string> recording_id{};
    std::optional<std::string> error{};
    static const RecordSpec<ArtifactSummary>& spec();
};

// A track of the service's track catalog.
struct CatalogTrack {
    std::string catalog_id{};
    std::string name{};
    static const RecordSpec<CatalogTrack>& spec();
};

// A track of the user's team.
struct TeamTrack {
    std::string track_id{};
    std::string name{};
    static const RecordSpec<TeamTrack>& spec();
};

struct OrganizationTarget {
    std::string organization_id{};
    static const RecordSpec<OrganizationTarget>& spec();
};

struct OutingTarget {
    std::string outing_id{};
    static const RecordSpec<OutingTarget>& spec();
};

// A definition already in the cloud.
struct ExistingDefinition {
    std::string track_definition_id{};
    static const RecordSpec<ExistingDefinition>& spec();
};

// A new track: `location` and `timezone` are written only when given.
struct NewTrack {
    std::string name{};
    std::optional<cloud_catalog::GeoPoint> location{};
    std::optional<std::string> timezone{};
    static const RecordSpec<NewTrack>& spec();
};

// The track an uploaded definition belongs to, tagged by "kind".
struct TrackChoice {
    using Alternatives = std::variant<CatalogTrack, TeamTrack, NewTrack>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

// Where an imported track definition goes, tagged by "kind".
struct TrackDefinitionTarget {
    using Alternatives = std::variant<OrganizationTarget, OutingTarget>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

// A definition uploaded with the lap.
struct UploadedDefinition {
    TrackChoice track{};
    std::optional<std::string> definition_name{};
    bool use_embedded_name = false;
    FileDescriptor file{};
    static const RecordSpec<UploadedDefinition>& spec();
};

// The track definition an imported lap uses, tagged by "kind".
struct LapTrackDefinition {
    using Alternatives = std::variant<ExistingDefinition, UploadedDefinition>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

// The body of a lap import.
struct CreateLapImportRequest {
    OrganizationImportTarget target{};
    LapTrackDefinition track_definition{};
    FileDescriptor telemetry{};
    std::vector<FileDescriptor> videos{};
    static const RecordSpec<CreateLapImportRequest>& spec();
};

// The body of an outing import.
struct CreateOutingImportRequest {
    OutingImportTarget target{};
    FileDescriptor telemetry{};
    std::vector<FileDescriptor> videos{};
    static const RecordSpec<CreateOutingImportRequest>& spec();
};

// The body of a track definition import.
struct CreateTrackDefinitionImportRequest {
    TrackDefinitionTarget target{};
    TrackChoice track{};
    std::optional<std::string> definition_name{};
    bool use_embedded_name = false;
    FileDescriptor file{};
    static const RecordSpec<CreateTrackDefinitionImportRequest>& spec();
};

}  // namespace kelvanor::application::records::cloud_transfers
