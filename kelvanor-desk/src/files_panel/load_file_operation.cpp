#include "kelvanor-desk/files_panel/load_file_operation.hpp"

#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

ApplicationError invalid(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

Json load_file_schema() {
    return {{"$schema", application::schema_dialect_uri},
            {"title", "LoadFile"},
            {"type", "object"},
            {"additionalProperties", false},
            {"required", {"expected_revision", "path"}},
            {"properties",
             {{"expected_revision", {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}},
              {"path",
               {{"type", "string"}, {"description", "Absolute path of a local telemetry file."}}},
              {"download_id",
               {{"type", {"string", "null"}},
                {"format", "uuid"},
                {"description",
                 "download_id of a completed device or cloud download of this file; keeps its "
                 "origin. Requires file_revision."}}},
              {"file_revision",
               {{"type", {"string", "null"}},
                {"description", "SHA-256 of the file from imports.inspect_file."}}}}}};
}

bool is_known_key(const std::string& key) {
    return key == "expected_revision" || key == "path" || key == "download_id" ||
           key == "file_revision";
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
        return std::unexpected(invalid("download_id is a download's UUID."));
    if (!revision.is_string())
        return std::unexpected(
            invalid("Pass the file's SHA-256 from imports.inspect_file as file_revision."));
    if (receipts == nullptr)
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found,
            "This download receipt expired or is unknown. Download again to retain its origin, "
            "or explicitly import the existing file as local data."));
    return application::check_downloaded_import(*receipts, *download_id, path,
                                                revision.get<std::string>());
}

application::ChangeOutcome prepare_load_file(const Json& document, const Json& arguments,
                                             std::uint64_t admitted,
                                             const application::DownloadReceipts* receipts) {
    if (!arguments.is_object())
        return std::unexpected(invalid("The arguments are a JSON object."));
    for (const auto& [key, value] : arguments.items()) {
        if (!is_known_key(key))
            return std::unexpected(invalid("unknown field `" + key + "`"));
    }
    const auto revision =
        application::read_u64(document.is_object() ? document.value("revision", Json()) : Json());
    if (!revision)
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "A coherent page configuration has not been published yet."));
    if (admitted != *revision)
        return std::unexpected(ApplicationError::revision_conflict(admitted, *revision));
    const Json path = arguments.value("path", Json());
    if (!path.is_string())
        return std::unexpected(invalid("Choose an absolute local telemetry file path."));
    application::records::imports::InspectFile call;
    call.path = path.get<std::string>();
    if (auto checked = application::check_inspect_file(call); !checked)
        return std::unexpected(checked.error());
    auto download = named_download(arguments, call.path, receipts);
    if (!download)
        return std::unexpected(download.error());
    Json summary = Json::object();
    summary["path"] = call.path;
    if (*download)
        summary["download_id"] = (*download)->receipt.download_id.to_string();
    return application::StagedChange{
        std::move(summary),
        application::Payload::of(std::make_shared<const LoadFileCommand>(LoadFileCommand{
            .path = std::filesystem::path(call.path), .download = std::move(*download)}))};
}

// The load runs as the files panel runs it; the commit answers with what it gave.
class LoadFilePreparation : public UiPreparation {
  public:
    explicit LoadFilePreparation(std::shared_ptr<const LoadFileCommand> command)
        : command_(std::move(command)) {}

    bool waiting() const override { return started_ && !*result_; }

    Advance advance(kui::Window&, kui::App& app) override {
        if (!started_) {
            started_ = true;
            load_telemetry_file(app, command_->path, [result = result_](LoadFileResult loaded) {
                *result = std::move(loaded);
            });
        }
        return {.ready = result_->has_value()};
    }

    UiCommitStep commit(const application::UiCommitRequest&, kui::Window&, kui::App&) override {
        if (!*result_)
            return UiCommitStep::retry();
        if (!**result_)
            return UiCommitStep::failed(invalid((*result_)->error()));
        return UiCommitStep::committed(true, workspace_revision_now);
    }

  private:
    std::shared_ptr<const LoadFileCommand> command_;
    bool started_ = false;
    std::shared_ptr<std::optional<LoadFileResult>> result_ =
        std::make_shared<std::optional<LoadFileResult>>();
};

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_load_file(
    const application::UiCommitRequest& request) {
    auto command = request.prepared ? request.prepared->attached.as<LoadFileCommand>() : nullptr;
    if (!command)
        return std::unexpected(
            ApplicationError::make(ErrorCode::internal, "The change was not prepared for commit."));
    return std::make_unique<LoadFilePreparation>(std::move(command));
}

}  // namespace

application::FeatureDescriptor DeskImportsFeature::descriptor() const {
    application::FeatureDescriptor feature = ImportsFeature::descriptor();
    application::OperationDescriptor load;
    load.name = "load_file";
    load.description =
        "Load a local telemetry file, named by its absolute path, into the files panel as a new "
        "outing, as the Load Data dialog does. Answers once the outing is listed.";
    load.input_schema = load_file_schema();
    load.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    load.execution = application::ExecutionClass::bounded_ui_commit;
    feature.operations.push_back(std::move(load));
    return feature;
}

application::ChangeOutcome DeskImportsFeature::mutate_publication(
    const Json& document, application::MutationRequest request) const {
    if (request.operation != "load_file")
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown import operation."));
    auto admitted = request.expected_revision;
    if (!admitted) {
        auto given = application::read_u64(request.arguments.value("expected_revision", Json()));
        if (!given)
            return std::unexpected(invalid("expected_revision is required."));
        admitted = *given;
    }
    return prepare_load_file(document, request.arguments, *admitted, receipts_.get());
}

void add_load_file_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "imports", {.staged = begin_load_file});
}

}  // namespace kelvanor::desk
