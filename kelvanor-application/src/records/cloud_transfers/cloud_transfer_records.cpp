/*
 * Declares how the records of cloud imports, uploads and downloads map between C++ members and
 * camelCase wire keys. Small records come first and are nested by type into larger ones:
 * FileDescriptor goes into the import requests, CompletedPart into UploadSession. Choices between
 * several shapes are tagged enums, whose "kind" value picks one of the alternative records. Each
 * spec is a function-local static, built on the first call and shared by reference afterwards. The
 * three Create requests leave the unknown-key policy at its default, while the other specs here
 * set it to skip.
 */
#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"

namespace kelvanor::application::records::cloud_transfers {

using application::field;

// The client_file_id is the link between records: UploadSession and ImportFileSummary carry the
// same "clientFileId" key, so a session or a file result can be matched to the descriptor it
// belongs to.
const RecordSpec<FileDescriptor>& FileDescriptor::spec() {
    using R = FileDescriptor;
    // The size is a U64 because a 32-bit count would end at 4294967295 bytes, just under 4 GiB,
    // which a long video can exceed. The sha256 is plain Text, so neither its length nor its
    // digits are checked by this table.
    static const auto spec = declare_record<R>(
        {.name = "FileDescriptor",
         .identity = "orsolt_api::FileDescriptor",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::client_file_id, kinds::Text>("clientFileId"),
         field<&R::file_name, kinds::Text>("fileName"),
         field<&R::content_type, kinds::Text>("contentType"),
         field<&R::size_bytes, kinds::U64>("sizeBytes"), field<&R::sha256, kinds::Text>("sha256")});
    return spec;
}

const RecordSpec<OrganizationImportTarget>& OrganizationImportTarget::spec() {
    using R = OrganizationImportTarget;
    // Here kind is an ordinary text field of the record, unlike the tagged enums further down,
    // where the enum spec supplies the "kind" key. Code that fills this record therefore has to
    // set it itself.
    static const auto spec =
        declare_record<R>({.name = "OrganizationImportTarget",
                           .identity = "orsolt_api::OrganizationImportTarget",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::kind, kinds::Text>("kind"),
                           field<&R::organization_id, kinds::Text>("organizationId")});
    return spec;
}

const RecordSpec<OutingImportTarget>& OutingImportTarget::spec() {
    using R = OutingImportTarget;
    // The organization is the one value without Optional; event, session and device may each be
    // empty independently, and the table states no rule that one of them requires another.
    static const auto spec =
        declare_record<R>({.name = "OutingImportTarget",
                           .identity = "orsolt_api::OutingImportTarget",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::organization_id, kinds::Text>("organizationId"),
                           field<&R::event_id, kinds::Optional<kinds::Text>>("eventId"),
                           field<&R::session_id, kinds::Optional<kinds::Text>>("sessionId"),
                           field<&R::device_id, kinds::Optional<kinds::Text>>("deviceId")});
    return spec;
}

const RecordSpec<CompletedPart>& CompletedPart::spec() {
    using R = CompletedPart;
    // The part number is U32, the same width as totalParts in UploadSession, so a part count that
    // fits there can also be numbered here. The size is Optional, so adding up part sizes has to
    // allow for parts that carry none.
    static const auto spec = declare_record<R>(
        {.name = "CompletedPart",
         .identity = "orsolt_api::CompletedPart",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::part_number, kinds::U32>("partNumber"), field<&R::etag, kinds::Text>("etag"),
         field<&R::size_bytes, kinds::Optional<kinds::U64>>("sizeBytes")});
    return spec;
}

const RecordSpec<UploadSession>& UploadSession::spec() {
    using R = UploadSession;
    // The completed parts are nested CompletedPart records and are marked defaulted, so a session
    // without finished parts is an empty list. The state and expiry time are plain Text: a state
    // word the program does not know is not caught by this declaration, and the time needs parsing
    // before it can be compared with a clock.
    static const auto spec = declare_record<R>(
        {.name = "UploadSession",
         .identity = "orsolt_api::UploadSession",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::import_id, kinds::Text>("importId"),
         field<&R::client_file_id, kinds::Text>("clientFileId"),
         field<&R::state, kinds::Text>("state"),
         field<&R::part_size_bytes, kinds::U64>("partSizeBytes"),
         field<&R::total_parts, kinds::U32>("totalParts"),
         field<&R::completed_parts, kinds::List<Record<CompletedPart>>>("completedParts",
                                                                        {.defaulted = true}),
         field<&R::expires_at, kinds::Text>("expiresAt")});
    return spec;
}

const RecordSpec<ImportFileSummary>& ImportFileSummary::spec() {
    using R = ImportFileSummary;
    // The artifact id and the error are separate Optionals. The table does not make them
    // exclusive, so a reader should test each one and not infer it from the other.
    static const auto spec =
        declare_record<R>({.name = "ImportFileSummary",
                           .identity = "orsolt_api::ImportFileSummary",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::client_file_id, kinds::Text>("clientFileId"),
                           field<&R::state, kinds::Text>("state"),
                           field<&R::artifact_id, kinds::Optional<kinds::Text>>("artifactId"),
                           field<&R::error, kinds::Optional<kinds::Text>>("error")});
    return spec;
}

const RecordSpec<ImportSummary>& ImportSummary::spec() {
    using R = ImportSummary;
    // There are two levels of error: this one is a full Problem record for the import as a whole,
    // while the error inside an ImportFileSummary is a plain text for one file. The files and
    // created ids are marked defaulted, so empty lists are ordinary values, and jobId may be empty
    // as well.
    static const auto spec = declare_record<R>(
        {.name = "ImportSummary",
         .identity = "orsolt_api::ImportSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::kind, kinds::Text>("kind"),
         field<&R::state, kinds::Text>("state"),
         field<&R::files, kinds::List<Record<ImportFileSummary>>>("files", {.defaulted = true}),
         field<&R::job_id, kinds::Optional<kinds::Text>>("jobId"),
         field<&R::created_resource_ids, kinds::List<kinds::Text>>("createdResourceIds",
                                                                   {.defaulted = true}),
         field<&R::error, kinds::Optional<Record<Problem>>>("error"),
         field<&R::created_at, kinds::Text>("createdAt"),
         field<&R::updated_at, kinds::Text>("updatedAt"),
         field<&R::expires_at, kinds::Text>("expiresAt")});
    return spec;
}

const RecordSpec<DownloadTicket>& DownloadTicket::spec() {
    using R = DownloadTicket;
    // The url, method and headers describe one request and belong together; headers is a map from
    // name to text and may be empty. The size is mandatory in type but sha256 is Optional, so a
    // check of the downloaded bytes can count on a size and must cope with a missing hash.
    static const auto spec = declare_record<R>(
        {.name = "DownloadTicket",
         .identity = "orsolt_api::DownloadTicket",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::url, kinds::Text>("url"), field<&R::method, kinds::Text>("method"),
         field<&R::headers, kinds::Map<kinds::Text>>("headers", {.defaulted = true}),
         field<&R::expires_at, kinds::Text>("expiresAt"),
         field<&R::file_name, kinds::Text>("fileName"),
         field<&R::content_type, kinds::Text>("contentType"),
         field<&R::size_bytes, kinds::U64>("sizeBytes"),
         field<&R::sha256, kinds::Optional<kinds::Text>>("sha256")});
    return spec;
}

const RecordSpec<ArtifactSummary>& ArtifactSummary::spec() {
    using R = ArtifactSummary;
    // The size is Optional here though DownloadTicket has it as a plain U64, so a summary cannot
    // stand in for a ticket when a byte count is needed.
    static const auto spec = declare_record<R>(
        {.name = "ArtifactSummary",
         .identity = "orsolt_api::ArtifactSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::kind, kinds::Text>("kind"),
         field<&R::state, kinds::Text>("state"), field<&R::file_name, kinds::Text>("fileName"),
         field<&R::content_type, kinds::Text>("contentType"),
         field<&R::size_bytes, kinds::Optional<kinds::U64>>("sizeBytes"),
         field<&R::sha256, kinds::Optional<kinds::Text>>("sha256"),
         field<&R::recording_id, kinds::Optional<kinds::Text>>("recordingId"),
         field<&R::error, kinds::Optional<kinds::Text>>("error")});
    return spec;
}
const RecordSpec<CatalogTrack>& CatalogTrack::spec() {
    using R = CatalogTrack;
    // The variant_of text has to equal the name given in TrackChoice::spec, as the compiler does
    // not compare the two strings. The record lists no "kind" field, because the tag belongs to
    // the enum spec.
    static const auto spec = declare_record<R>(
        {.name = "CatalogTrack",
         .identity = "orsolt_api::TrackChoice::CatalogTrack",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "TrackChoice"},
        {field<&R::catalog_id, kinds::Text>("catalogId"), field<&R::name, kinds::Text>("name")});
    return spec;
}

const RecordSpec<TeamTrack>& TeamTrack::spec() {
    using R = TeamTrack;
    // This has the same shape as CatalogTrack except for the id key, "trackId" in place of
    // "catalogId". The tag, and not the set of keys, is what tells the two apart.
    static const auto spec = declare_record<R>(
        {.name = "TeamTrack",
         .identity = "orsolt_api::TrackChoice::TeamTrack",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "TrackChoice"},
        {field<&R::track_id, kinds::Text>("trackId"), field<&R::name, kinds::Text>("name")});
    return spec;
}

const RecordSpec<OrganizationTarget>& OrganizationTarget::spec() {
    using R = OrganizationTarget;
    static const auto spec =
        declare_record<R>({.name = "OrganizationTarget",
                           .identity = "orsolt_api::TrackDefinitionTarget::OrganizationTarget",
                           .unknown_keys = UnknownKeys::skip,
                           .variant_of = "TrackDefinitionTarget"},
                          {field<&R::organization_id, kinds::Text>("organizationId")});
    return spec;
}

const RecordSpec<OutingTarget>& OutingTarget::spec() {
    using R = OutingTarget;
    // Outings are addressed by "outingId" and organizations by "organizationId", so each
    // alternative of TrackDefinitionTarget has its own key and one id cannot pass for the other.
    static const auto spec =
        declare_record<R>({.name = "OutingTarget",
                           .identity = "orsolt_api::TrackDefinitionTarget::OutingTarget",
                           .unknown_keys = UnknownKeys::skip,
                           .variant_of = "TrackDefinitionTarget"},
                          {field<&R::outing_id, kinds::Text>("outingId")});
    return spec;
}

const RecordSpec<ExistingDefinition>& ExistingDefinition::spec() {
    using R = ExistingDefinition;
    // Refers to a definition by id alone, with no file or track; UploadedDefinition is the
    // alternative that carries those.
    static const auto spec =
        declare_record<R>({.name = "ExistingDefinition",
                           .identity = "orsolt_api::LapTrackDefinition::ExistingDefinition",
                           .unknown_keys = UnknownKeys::skip,
                           .variant_of = "LapTrackDefinition"},
                          {field<&R::track_definition_id, kinds::Text>("trackDefinitionId")});
    return spec;
}
const RecordSpec<NewTrack>& NewTrack::spec() {
    using R = NewTrack;
    // Location and timezone are left out of the output when they hold no value. They are the two
    // fields in this group of records with an omit rule, so a new Optional field does not get that
    // behaviour unless it is asked for.
    static const auto spec = declare_record<R>(
        {.name = "NewTrack",
         .identity = "orsolt_api::TrackChoice::NewTrack",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "TrackChoice"},
        {field<&R::name, kinds::Text>("name"),
         field<&R::location, kinds::Optional<Record<cloud_catalog::GeoPoint>>>(
             "location", {.omit = Omit::when_none}),
         field<&R::timezone, kinds::Optional<kinds::Text>>("timezone", {.omit = Omit::when_none})});
    return spec;
}

const TaggedEnumSpec<TrackChoice::Alternatives>& TrackChoice::spec() {
    // The number in tagged_variant is a position in Alternatives, and the text is the tag for that
    // type. A "kind" of "team" thus means index 1. Reordering Alternatives without changing these
    // numbers would attach tags to the wrong records.
    static const auto spec =
        declare_tagged_enum<Alternatives>({.name = "TrackChoice",
                                           .identity = "orsolt_api::TrackChoice",
                                           .tag = "kind",
                                           .unknown_keys = UnknownKeys::skip,
                                           .variants = {tagged_variant<Alternatives, 0>("catalog"),
                                                        tagged_variant<Alternatives, 1>("team"),
                                                        tagged_variant<Alternatives, 2>("new")}});
    return spec;
}

const TaggedEnumSpec<TrackDefinitionTarget::Alternatives>& TrackDefinitionTarget::spec() {
    // The tags are "organization" for index 0 and "outing" for index 1. They are shorter than the
    // record names, so a tag cannot be derived from the name field of a record spec.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "TrackDefinitionTarget",
         .identity = "orsolt_api::TrackDefinitionTarget",
         .tag = "kind",
         .unknown_keys = UnknownKeys::skip,
         .variants = {tagged_variant<Alternatives, 0>("organization"),
                      tagged_variant<Alternatives, 1>("outing")}});
    return spec;
}

const RecordSpec<UploadedDefinition>& UploadedDefinition::spec() {
    using R = UploadedDefinition;
    // The track is itself a tagged enum, so an uploaded definition for a new track has two "kind"
    // values at different depths: "upload" on the outside and "new" inside track. The definition
    // name and the embedded-name flag are independent fields, and no rule between them is
    // expressed here.
    static const auto spec = declare_record<R>(
        {.name = "UploadedDefinition",
         .identity = "orsolt_api::LapTrackDefinition::UploadedDefinition",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "LapTrackDefinition"},
        {field<&R::track, TaggedEnum<TrackChoice>>("track"),
         field<&R::definition_name, kinds::Optional<kinds::Text>>("definitionName"),
         field<&R::use_embedded_name, kinds::Bool>("useEmbeddedName"),
         field<&R::file, Record<FileDescriptor>>("file")});
    return spec;
}

const TaggedEnumSpec<LapTrackDefinition::Alternatives>& LapTrackDefinition::spec() {
    // Index 0 refers to a stored definition and index 1 to one sent along as a file, so code
    // handling index 1 has one more file to account for than the telemetry and videos.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "LapTrackDefinition",
         .identity = "orsolt_api::LapTrackDefinition",
         .tag = "kind",
         .unknown_keys = UnknownKeys::skip,
         .variants = {tagged_variant<Alternatives, 0>("existing"),
                      tagged_variant<Alternatives, 1>("upload")}});
    return spec;
}

const RecordSpec<CreateLapImportRequest>& CreateLapImportRequest::spec() {
    using R = CreateLapImportRequest;
    // The videos list is not marked defaulted, unlike the lists in the summaries, so a request
    // without videos still has the field, as an empty list. No unknown-key policy is set, so the
    // skip rule of the nested records does not extend to this outer level.
    static const auto spec = declare_record<R>(
        {.name = "CreateLapImportRequest", .identity = "orsolt_api::CreateLapImportRequest"},
        {field<&R::target, Record<OrganizationImportTarget>>("target"),
         field<&R::track_definition, TaggedEnum<LapTrackDefinition>>("trackDefinition"),
         field<&R::telemetry, Record<FileDescriptor>>("telemetry"),
         field<&R::videos, kinds::List<Record<FileDescriptor>>>("videos")});
    return spec;
}

const RecordSpec<CreateOutingImportRequest>& CreateOutingImportRequest::spec() {
    using R = CreateOutingImportRequest;
    // Compared with the lap request there is no track definition, and the target can also name an
    // event, session and device.
    static const auto spec = declare_record<R>(
        {.name = "CreateOutingImportRequest", .identity = "orsolt_api::CreateOutingImportRequest"},
        {field<&R::target, Record<OutingImportTarget>>("target"),
         field<&R::telemetry, Record<FileDescriptor>>("telemetry"),
         field<&R::videos, kinds::List<Record<FileDescriptor>>>("videos")});
    return spec;
}

const RecordSpec<CreateTrackDefinitionImportRequest>& CreateTrackDefinitionImportRequest::spec() {
    using R = CreateTrackDefinitionImportRequest;
    // The last four fields repeat those of UploadedDefinition, with the same keys and kinds. A
    // change to one of the two records usually needs the same change in the other to keep both
    // ways of sending a definition alike.
    static const auto spec = declare_record<R>(
        {.name = "CreateTrackDefinitionImportRequest",
         .identity = "orsolt_api::CreateTrackDefinitionImportRequest"},
        {field<&R::target, TaggedEnum<TrackDefinitionTarget>>("target"),
         field<&R::track, TaggedEnum<TrackChoice>>("track"),
         field<&R::definition_name, kinds::Optional<kinds::Text>>("definitionName"),
         field<&R::use_embedded_name, kinds::Bool>("useEmbeddedName"),
         field<&R::file, Record<FileDescriptor>>("file")});
    return spec;
}

}  // namespace kelvanor::application::records::cloud_transfers
