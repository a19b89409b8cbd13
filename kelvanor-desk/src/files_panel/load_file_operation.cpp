#include "kelvanor-desk/files_panel/load_file_operation.hpp"

#include <algorithm>
#include <array>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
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

constexpr std::array<std::string_view, 9> load_file_members = {
    "expected_revision", "expected_track_revision", "path",
    "download_id",       "file_revision",           "mappings",
    "time_source_unit",  "allow_distant_track",     "allow_without_track"};
constexpr std::array<std::string_view, 4> time_units = {"Microseconds", "Milliseconds", "Seconds",
                                                        "Minutes"};

// The published form of the arguments. The program also loads a file named without its
// file_revision, reading it inside the program, but callers are asked for every choice.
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
    return schema;
}

// The completed download the call names, checked against the file; none when it names none.
std::expected<std::shared_ptr<const application::DownloadReceipt>, ApplicationError> named_download(
    const Json& arguments, const std::string& path, const application::DownloadReceipts* receipts) {
    const Json id = arguments.value("download_id", Json());
    if (id.is_null())
        return nullptr;
    const Json revision = arguments.value("file_revision", Json());
    auto download_id = id.is_string() ? application::parse_uuid(id.get<std::string>())
                                      : std::unexpected(std::string());
    if (!download_id)
        return std::unexpected(
            ApplicationError::invalid_arguments("download_id is a download's UUID."));
    if (!revision.is_string())
        return std::unexpected(ApplicationError::invalid_arguments(
            "Pass the file's SHA-256 from imports.inspect_file as file_revision."));
    if (receipts == nullptr)  // no analysis service keeps the downloads' receipts
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "The analysis service is unavailable."));
    return application::check_downloaded_import(*receipts, *download_id, path,
                                                revision.get<std::string>());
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

// The new laps join every table over all laps at once, and each of those tables computes its
// columns for them before the commit: the published pages bound that work before the file is
// read. Tables over other scopes are not touched and do not count.
std::expected<void, ApplicationError> check_attachment_capacity(const Json& document) {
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
    std::size_t tables = 0;
    std::size_t columns = 0;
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
            if (auto parsed = id.is_string() ? application::parse_uuid(id.get<std::string>())
                                             : std::unexpected(std::string("invalid type"));
                !parsed)
                return std::unexpected(ApplicationError::invalid_arguments(parsed.error()));
            ++tables;
            columns += table_columns.size();
        }
    }
    if (tables > attachment_table_limit || columns > attachment_column_limit)
        return std::unexpected(capacity_refusal(
            "File attachment supports four affected tables and sixteen table channels."));
    return {};
}

bool known_member(std::string_view key) {
    return std::find(load_file_members.begin(), load_file_members.end(), key) !=
           load_file_members.end();
}

bool is_time_unit(const Json& value) {
    return value.is_null() ||
           (value.is_string() && std::find(time_units.begin(), time_units.end(),
                                           value.get<std::string>()) != time_units.end());
}

bool flag_of(const Json& arguments, const char* key, bool& out) {
    const Json value = arguments.value(key, Json(false));
    if (!value.is_boolean())
        return false;
    out = value.get<bool>();
    return true;
}

// The members that send the file to the analysis worker; none without a file revision.
std::expected<std::optional<WorkerImport>, ApplicationError> worker_import(const Json& arguments) {
    const bool asked = arguments.contains("file_revision");
    for (const char* key :
         {"mappings", "time_source_unit", "allow_distant_track", "allow_without_track"}) {
        if (!asked && arguments.contains(key))
            return std::unexpected(
                ApplicationError::invalid_arguments(std::string(key) + " requires file_revision."));
    }
    if (!asked)
        return std::nullopt;
    WorkerImport import;
    const Json revision = arguments["file_revision"];
    if (!revision.is_string())
        return std::unexpected(
            ApplicationError::invalid_arguments("invalid type: file_revision must be a string"));
    import.file_revision = revision.get<std::string>();
    import.mappings = arguments.value("mappings", Json::array());
    if (!import.mappings.is_array())
        return std::unexpected(
            ApplicationError::invalid_arguments("invalid type: mappings must be an array"));
    if (import.mappings.size() > configure_mapping_limit)
        return std::unexpected(ApplicationError::invalid_arguments(too_many_mappings_message));
    import.time_source_unit = arguments.value("time_source_unit", Json(nullptr));
    if (!is_time_unit(import.time_source_unit))
        return std::unexpected(ApplicationError::invalid_arguments(
            "time_source_unit must be one of Microseconds, Milliseconds, Seconds, Minutes "
            "or null."));
    if (!flag_of(arguments, "allow_distant_track", import.allow_distant_track) ||
        !flag_of(arguments, "allow_without_track", import.allow_without_track))
        return std::unexpected(
            ApplicationError::invalid_arguments("invalid type: the allow_ members are booleans"));
    return import;
}

application::ChangeOutcome prepare_load_file(const Json& document, const Json& arguments,
                                             std::uint64_t admitted,
                                             const application::DownloadReceipts* receipts) {
    if (!arguments.is_object())
        return std::unexpected(
            ApplicationError::invalid_arguments("The arguments are a JSON object."));
    for (const auto& [key, value] : arguments.items()) {
        if (!known_member(key))
            return std::unexpected(
                ApplicationError::invalid_arguments("unknown field `" + key + "`"));
    }
    const Json path = arguments.value("path", Json());
    if (!path.is_string())
        return std::unexpected(
            ApplicationError::invalid_arguments("Choose an absolute local telemetry file path."));
    auto worker = worker_import(arguments);
    if (!worker)
        return std::unexpected(worker.error());
    application::records::imports::InspectFile call;
    call.path = path.get<std::string>();
    if (*worker)
        call.expected_revision = (*worker)->file_revision;
    if (auto checked = application::check_inspect_file(call); !checked)
        return std::unexpected(checked.error());
    auto download = named_download(arguments, call.path, receipts);
    if (!download)
        return std::unexpected(download.error());
    // The arguments are checked first, so a malformed call is told so whatever the revisions.
    const auto revision = published_revision(document);
    if (!revision)
        return std::unexpected(revision.error());
    if (admitted != *revision)
        return std::unexpected(ApplicationError::revision_conflict(admitted, *revision));
    if (auto fits = check_attachment_capacity(document); !fits)
        return std::unexpected(fits.error());
    Json summary = Json::object();
    summary["path"] = call.path;
    if (*download)
        summary["download_id"] = (*download)->receipt.download_id.to_string();
    return application::StagedChange{
        std::move(summary), application::Payload::of(std::make_shared<const LoadFileCommand>(
                                LoadFileCommand{.path = std::filesystem::path(call.path),
                                                .download = std::move(*download),
                                                .worker = std::move(*worker),
                                                .layout_revision = admitted}))};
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
    // A file timed against a track the caller did not inspect would get other laps than asked.
    const Json& arguments = request.arguments;
    if (arguments.is_object() && arguments.contains("expected_track_revision")) {
        auto expected = application::read_u64(arguments["expected_track_revision"]);
        if (!expected)
            return std::unexpected(ApplicationError::invalid_arguments(
                "invalid type: expected_track_revision must be an unsigned integer"));
        if (auto track = check_expected_track_revision(snapshot, *expected); !track)
            return std::unexpected(std::move(track.error()));
    }
    auto staged = prepare_request(snapshot.document("workspace"), std::move(request));
    if (!staged)
        return staged;
    // The track the call was prepared against: what every step of the attachment holds to.
    if (auto command = staged->attached.as<LoadFileCommand>()) {
        LoadFileCommand prepared = *command;
        if (auto tracks = published_tracks(snapshot))
            prepared.track_revision = (*tracks)->revision;
        staged->attached =
            application::Payload::of(std::make_shared<const LoadFileCommand>(std::move(prepared)));
    }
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

application::ChangeOutcome DeskImportsFeature::prepare_request(
    const Json& document, application::MutationRequest request) const {
    // Only load_file is staged; inspect_file is read, never committed.
    if (request.operation != "load_file")
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "Unknown import command."));
    auto admitted = request.expected_revision;
    if (!admitted) {
        auto given = application::read_u64(request.arguments.value("expected_revision", Json()));
        if (!given)
            return std::unexpected(
                ApplicationError::invalid_arguments("expected_revision is required."));
        admitted = *given;
    }
    return prepare_load_file(document, request.arguments, *admitted, receipts_.get());
}

void add_load_file_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "imports", {.staged = prepare_file_attachment});
}

}  // namespace kelvanor::desk
