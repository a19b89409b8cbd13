#include "kelvanor-desk/files_panel/load_file_operation.hpp"

#include <algorithm>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/files_panel/file_attachment.hpp"
#include "kelvanor-desk/files_panel/track_commands.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

using LoadFileRecord = application::Record<application::records::workspace_document::LoadFile>;

// The published form of the arguments, with the descriptions the assistant reads.
Json load_file_schema() {
    const Json revision = {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}};
    const Json flag = {{"type", "boolean"}, {"default", false}};
    application::SchemaGenerator generator;
    generator.push_root("kelvanor_application::import_preparation::LoadFile");
    const Json mapping = generator.request_subschema(
        application::Record<application::records::channels::Mapping>::schema_type());
    Json schema = {
        {"$schema", application::schema_dialect_uri},
        {"title", "LoadFile"},
        {"type", "object"},
        {"additionalProperties", false},
        {"required",
         {"expected_revision", "expected_track_revision", "path", "file_revision",
          "time_source_unit"}},
        {"properties",
         {{"expected_revision", revision},
          {"expected_track_revision",
           {{"type", "integer"},
            {"format", "uint64"},
            {"minimum", 0},
            {"description", "Revision from tracks.inspect, including when no track is selected."}}},
          {"path", {{"type", "string"}}},
          {"file_revision", {{"type", "string"}}},
          {"download_id",
           {{"type", {"string", "null"}},
            {"format", "uuid"},
            {"default", nullptr},
            {"description",
             "Receipt from a completed cloud/device download in this Kelvanor session.\n"
             "Preserves verified origin; omitted means an ordinary local-file import."}}},
          {"mappings", {{"type", "array"}, {"items", mapping}, {"default", Json::array()}}},
          {"time_source_unit",
           {{"enum", {nullptr, "Microseconds", "Milliseconds", "Seconds", "Minutes"}}}},
          {"allow_distant_track", flag},
          {"allow_without_track", flag}}}};
    if (Json definitions = generator.take_definitions(); !definitions.empty())
        schema["$defs"] = std::move(definitions);
    // Published with its keywords in the order of every declared operation's schema.
    return application::in_canonical_order(schema);
}

// The completed download the call names, checked against the file; none when it names none.
std::expected<std::shared_ptr<const application::DownloadReceipt>, ApplicationError> named_download(
    const application::records::workspace_document::LoadFile& call,
    const application::DownloadReceipts* receipts) {
    if (!call.download_id)
        return nullptr;
    if (receipts == nullptr)  // no analysis service keeps the downloads' receipts
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "The analysis service is unavailable."));
    return application::check_downloaded_import(*receipts, *call.download_id, call.path,
                                                call.file_revision);
}

// What one attachment can carry along: the all-lap tables its new laps join, and their channels.
constexpr std::size_t attachment_page_limit = 16;
constexpr std::size_t attachment_table_limit = 4;
constexpr std::size_t attachment_table_column_limit = 8;
constexpr std::size_t attachment_column_limit = 16;
// How soon a call made before the workspace was published may come back.
constexpr std::uint64_t publication_retry_after_ms = 250;

ApplicationError capacity_refusal(const char* message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

// The published workspace's revision; busy while the workspace is not published yet.
std::expected<std::uint64_t, ApplicationError> published_revision(const Json& document) {
    const auto revision =
        application::read_u64(document.is_object() ? document.value("revision", Json()) : Json());
    if (!revision)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, workspace_pending_message, publication_retry_after_ms));
    return *revision;
}

// The tables the new laps join and their channels together, as the published pages list them.
struct AttachmentTables {
    std::vector<application::Uuid> ids;
    std::uint64_t channels = 0;
};

// The new laps join every table over all laps at once, and each of those tables computes its
// columns for them before the commit: the published pages bound that work before the file is
// read. Tables over other scopes are not touched and do not count.
std::expected<AttachmentTables, ApplicationError> attachment_tables(const Json& document) {
    const Json pages = document.is_object() ? document.value("pages", Json()) : Json();
    if (!pages.is_array())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, workspace_pending_message, publication_retry_after_ms));
    const bool pages_readable = std::all_of(pages.begin(), pages.end(), [](const Json& page) {
        return page.is_object() && page.contains("items") && page["items"].is_array();
    });
    if (pages.size() > attachment_page_limit || !pages_readable)
        return std::unexpected(
            capacity_refusal("This workspace exceeds bounded import attachment capacity."));
    AttachmentTables tables;
    for (const Json& page : pages) {
        const Json configurations = page.value("configurations", Json());
        if (!configurations.is_array())
            continue;
        for (const Json& configuration : configurations) {
            if (!configuration.is_object() ||
                configuration.value("feature", Json()) != "widget_table")
                continue;
            const Json settings = configuration.value("settings", Json());
            if (!settings.is_object() || settings.value("scope", Json()) != "all")
                continue;
            const Json table_columns = settings.value("columns", Json());
            if (!table_columns.is_array())
                return std::unexpected(capacity_refusal("Table configuration is unavailable."));
            if (table_columns.size() > attachment_table_column_limit)
                return std::unexpected(
                    capacity_refusal("File attachment supports up to eight channels per table."));
            const Json id = configuration.value("id", Json());
            auto parsed = id.is_string() ? application::parse_uuid(id.get<std::string>())
                                         : std::unexpected(std::string("invalid type"));
            if (!parsed)
                return std::unexpected(ApplicationError::invalid_arguments(parsed.error()));
            tables.ids.push_back(*parsed);
            tables.channels += table_columns.size();
        }
    }
    if (tables.ids.size() > attachment_table_limit || tables.channels > attachment_column_limit)
        return std::unexpected(capacity_refusal(
            "File attachment supports four affected tables and sixteen table channels."));
    return tables;
}

// What the analysis worker is sent to read the file with.
WorkerImport worker_import(const application::records::workspace_document::LoadFile& call) {
    namespace records = application::records;
    using Mappings = application::kinds::List<application::Record<records::channels::Mapping>>;
    using Time = application::kinds::Optional<records::units::TimeUnit>;
    return {.file_revision = call.file_revision,
            .mappings = application::write_value<Mappings>(call.mappings),
            .time_source_unit = application::write_value<Time>(call.time_source_unit),
            .allow_distant_track = call.allow_distant_track,
            .allow_without_track = call.allow_without_track};
}

application::ChangeOutcome prepare_load_file(
    const Json& document, const application::records::workspace_document::LoadFile& call,
    std::optional<std::uint64_t> recorded, const application::DownloadReceipts* receipts) {
    // The file is named before its mappings are counted.
    application::records::imports::InspectFile inspect;
    inspect.path = call.path;
    inspect.expected_revision = call.file_revision;
    if (auto checked = application::check_inspect_file(inspect); !checked)
        return std::unexpected(checked.error());
    if (call.mappings.size() > configure_mapping_limit)
        return std::unexpected(ApplicationError::invalid_arguments(too_many_mappings_message));
    auto download = named_download(call, receipts);
    if (!download)
        return std::unexpected(download.error());
    // The arguments are checked first, so a malformed call is told so whatever the revisions.
    const auto revision = published_revision(document);
    if (!revision)
        return std::unexpected(revision.error());
    // The call's own revision and the one its request was admitted under must both be current.
    if (call.expected_revision != *revision || (recorded && *recorded != *revision))
        return std::unexpected(
            ApplicationError::revision_conflict(call.expected_revision, *revision));
    auto tables = attachment_tables(document);
    if (!tables)
        return std::unexpected(tables.error());
    const application::Uuid source = application::Uuid::random_v4();
    Json summary = Json::object();
    summary["path"] = call.path;
    if (*download)
        summary["download_id"] = (*download)->receipt.download_id.to_string();
    summary["target"] = source.to_string();
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const LoadFileCommand>(
                                LoadFileCommand{.path = std::filesystem::path(call.path),
                                                .download = std::move(*download),
                                                .worker = worker_import(call),
                                                .source = source,
                                                .layout_revision = *revision,
                                                .table_ids = std::move(tables->ids),
                                                .table_channels = tables->channels}))};
}

}  // namespace

application::FeatureDescriptor DeskImportsFeature::descriptor() const {
    application::FeatureDescriptor feature = ImportsFeature::descriptor();
    application::OperationDescriptor load;
    load.name = "load_file";
    load.description = load_file_description;
    load.input_schema = load_file_schema();
    load.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    load.execution = application::ExecutionClass::bounded_ui_commit;
    feature.operations.push_back(std::move(load));
    return feature;
}

application::ChangeOutcome DeskImportsFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    // Only load_file is staged; inspect_file is read, never committed.
    if (request.operation != "load_file")
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "Unknown import command."));
    // Every member is read by the record's own reader, with its messages: the file's revision
    // above all, which holds the worker to the content the caller inspected.
    auto call =
        application::decode_operation_arguments<LoadFileRecord>(std::move(request.arguments));
    if (!call)
        return std::unexpected(std::move(call.error()));
    auto staged = prepare_load_file(snapshot.document("workspace"), *call,
                                    request.expected_revision, receipts_.get());
    if (!staged)
        return staged;
    // A file timed against a track the caller did not inspect would get other laps than asked.
    if (auto track = check_expected_track_revision(snapshot, call->expected_track_revision); !track)
        return std::unexpected(std::move(track.error()));
    // The track the call was prepared against: what every step of the attachment holds to.
    LoadFileCommand prepared = *staged->attached.as<LoadFileCommand>();
    prepared.track_revision = call->expected_track_revision;
    prepared.client = request.client;
    staged->attached =
        application::Payload::of(std::make_shared<const LoadFileCommand>(std::move(prepared)));
    return staged;
}

application::ChangeOutcome DeskImportsFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    // A file attachment is held to the published tracks as well as the workspace: only the
    // commit preparation sees both.
    return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable, "Import preparation needs the published workspace and track."));
}

application::Outcome DeskImportsFeature::read(const Json&, Json) const {
    // inspect_file runs in the analysis worker and load_file is a command: nothing is read here.
    return std::unexpected(
        ApplicationError::make(ErrorCode::unavailable, "Choose an import operation."));
}

void add_load_file_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "imports", {.staged = prepare_file_attachment});
}

}  // namespace kelvanor::desk
