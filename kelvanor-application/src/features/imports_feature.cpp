/*
 * Accepts requests to inspect a local telemetry file, checks them and hands them to an isolated
 * worker. A call to run_background passes three gates: the presence of a submitter, the operation
 * name, and the decoded arguments, which check_inspect_file tests. The accepted record is written
 * back to JSON as the worker's context, and the answer is built from the submitted job. The read
 * and mutation entry points refuse outright, since the one operation runs in the background.
 */
#include "kelvanor-application/features/imports_feature.hpp"

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "local_file_checks.hpp"

namespace kelvanor::application {
namespace {

namespace im = records::imports;

constexpr std::string_view feature_id = "imports";
constexpr const char* path_refused = "Choose an absolute local telemetry file path.";
// The bounds are spelled out in this text while the check uses named constants, so the two must be
// changed together.
constexpr const char* page_refused =
    "Channel pages contain 1..512 choices; offset is at most 65536.";
constexpr const char* revision_refused =
    "Use the file's SHA-256 revision when reading another channel page.";

ApplicationError invalid(const char* message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

}  // namespace

// Tests run from path to page to revision, and the first failure is reported. A page at offset 0
// may omit the revision, but offset 512 without one is refused, because a later page has to name
// the file contents it continues.
std::expected<void, ApplicationError> check_inspect_file(const im::InspectFile& call) {
    // The extension is not looked at: the worker recognises a telemetry file by
    // its content, so a text export under any name can be inspected.
    if (!is_acceptable_local_path(call.path)) {
        return std::unexpected(invalid(path_refused));
    }
    // The offset bound is inclusive, and a limit of 0 is refused rather than read as a default.
    if (call.limit < 1 || call.limit > inspect_page_limit || call.offset > inspect_offset_limit) {
        return std::unexpected(invalid(page_refused));
    }
    if (!call.expected_revision) {
        return call.offset == 0 ? std::expected<void, ApplicationError>()
                                : std::unexpected(invalid(revision_refused));
    }
    // A supplied revision is checked for form even at offset 0; whether it matches the file is not
    // decided here.
    if (!is_sha256_hex(*call.expected_revision)) {
        return std::unexpected(invalid(revision_refused));
    }
    return {};
}

Outcome ImportsFeature::read_operation(std::string_view, const Json&, Json) const {
    return std::unexpected(
        ApplicationError::make(ErrorCode::unavailable, "Choose an import operation."));
}

ChangeOutcome ImportsFeature::mutate_publication(const Json&, MutationRequest) const {
    return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable, "Import preparation needs the published workspace and track."));
}

FeatureDescriptor ImportsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Isolated file preparation and structured import requirements";
    feature.version = 1;
    OperationDescriptor inspect = register_table_operation(
        feature_id, "inspect_file",
        "Inspect a local telemetry file before importing it. Returns an isolated analysis job "
        "with source identity, SHA-256 revision, paginated concrete channel choices, mappings, "
        "missing required inputs and allowed source units using native import validation. Does "
        "not load/select data, remember mappings, open a dialog or modify the file. Initial "
        "limits: 32 MiB input, 512 channel choices per page, existing worker CPU/memory/execution "
        "limits. Further pages require expected_revision. Remembered native user choices are not "
        "applied to inspection.",
        ExecutionClass::background_job);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    return feature;
}

Task<Outcome> ImportsFeature::run_background(std::string operation, Json arguments, Uuid client,
                                             SnapshotRef snapshot) const {
    snapshot.reset();  // an inspection reads the file, not the published state
    // Without a submitter even an unknown operation name is answered as unavailable.
    if (!submitter_) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "The analysis worker is unavailable."));
    }
    if (operation != "inspect_file") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown import operation."));
    }
    auto call = decode_operation_arguments<Record<im::InspectFile>>(std::move(arguments));
    if (!call) {
        co_return std::unexpected(call.error());
    }
    if (auto checked = check_inspect_file(*call); !checked) {
        co_return std::unexpected(checked.error());
    }
    // The context is built from the decoded record, since the raw arguments were moved into the
    // decode. The worker thus receives the values that passed the checks above.
    WorkerRequest request{.operation = "inspect_file",
                          .source = "",
                          .context = write_value<Record<im::InspectFile>>(*call)};
    AnalysisSubmission submission = isolated_submission(client, std::move(request));
    const auto job = co_await submitter_->submit(std::move(submission));
    co_return queued_job_answer(job);
}

}  // namespace kelvanor::application
