/*
 * Offers cloud catalog operations: a status read answered on the spot, and requests that run as
 * worker jobs. run_background decodes and validates the arguments, obtains an authorization,
 * prepares a partial file if the request is a download, and submits a job without telemetry
 * inputs. The order matters: faulty arguments are refused before authorization is asked for, and
 * no file is prepared until authorization succeeds.
 */
#include "kelvanor-application/features/cloud_catalog_feature.hpp"

#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

constexpr std::string_view feature_id = "cloud_catalog";
constexpr const char* sign_in_step =
    "Open Orsolt Cloud in Kelvanor and sign in or refresh the connection.";
constexpr const char* unauthorized =
    "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud in "
    "Kelvanor and sign in or refresh the connection.";

// Decodes the arguments as one call type and wraps the record in the common request type, so that
// run_background can treat the operations alike and single out downloads by the type held.
template <typename Call>
std::expected<CloudCatalogRequest, ApplicationError> decoded(Json arguments) {
    auto call = decode_operation_arguments<Record<Call>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    return CloudCatalogRequest(std::move(*call));
}

// Picks the argument type by operation name. There is no branch for status, which read answers, so
// that name would end as not_found here.
std::expected<CloudCatalogRequest, ApplicationError> decode_request(std::string_view operation,
                                                                    Json arguments) {
    if (operation == "organizations") {
        return decoded<ListOrganizations>(std::move(arguments));
    }
    if (operation == "live_devices") {
        return decoded<ListLiveDevices>(std::move(arguments));
    }
    if (operation == "list") {
        return decoded<ListResources>(std::move(arguments));
    }
    if (operation == "detail") {
        return decoded<ResourceDetail>(std::move(arguments));
    }
    if (operation == "filter_options") {
        return decoded<ResourceFilterOptions>(std::move(arguments));
    }
    if (operation == "download_artifact") {
        return decoded<DownloadArtifact>(std::move(arguments));
    }
    return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown cloud catalog operation."));
}

// Passes a submission failure on unchanged. Otherwise it adds to the usual queued reply the
// generation of the authorization used, so the caller can compare it with the one that the status
// read reports.
Outcome queued(const std::expected<Uuid, ApplicationError>& job, std::uint64_t generation) {
    if (!job) {
        return std::unexpected(job.error());
    }
    Json reply = Json::object();
    reply["id"] = job->to_string();
    reply["state"] = "queued";
    reply["authorization_generation"] = generation;
    reply["retry_after_ms"] = ipc_retry_after_ms;
    return reply;
}

}  // namespace

FeatureDescriptor CloudCatalogFeature::descriptor() const {
    struct Row {
        const char* name;
        ExecutionClass execution;
        const char* description;
    };
    // Each row becomes one operation. A new background row also needs a branch in decode_request
    // under the same name, or its calls end as not_found.
    const Row rows[] = {
        {"status", ExecutionClass::published_read,
         "Inspect Orsolt Cloud authorization availability without a network request. Does not "
         "sign in, refresh tokens or open the UI."},
        {"organizations", ExecutionClass::background_job,
         "List authorized Orsolt Cloud organizations through an isolated request. Returns an "
         "analysis job; use analysis.wait_for_job. Does not change the selected organization."},
        {"live_devices", ExecutionClass::background_job,
         "Discover active telemetry streams in an authorized organization. Returns an isolated "
         "analysis job with device, stream, logical-session and epoch identities plus activity "
         "timestamps. Does not connect, select an outing, change Cloud UI filters, configure "
         "devices or control recording. Use live.inspect for connections already loaded in "
         "Kelvanor. Respect resource admission and avoid repeated discovery polling."},
        {"list", ExecutionClass::background_job,
         "Query cloud events, outings, laps or track definitions with combined filters, sorting "
         "and cursor pagination. These are cloud catalog events, not recorded telemetry events. "
         "Page size 1..100; raw server pagination/revision metadata is retained. Returns an "
         "analysis job. Inspect filter_options for contextual choices; do not poll or fan out "
         "parallel pages."},
        {"detail", ExecutionClass::background_job,
         "Inspect an exact cloud event, outing, lap or track definition. Event details include "
         "its sessions. Does not download telemetry or select/load anything in Kelvanor. Returns "
         "an analysis job."},
        {"filter_options", ExecutionClass::background_job,
         "Read authorized contextual filters for a cloud catalog collection and organization. "
         "Returns an analysis job; keeps the native Cloud UI's filters unchanged."},
        {"download_artifact", ExecutionClass::background_job,
         "Download an authorized outing, lap or track-definition artifact to a new local file. "
         "Obtain exact resource/artifact IDs from detail. Returns an isolated analysis job; wait "
         "with analysis.wait_for_job. Streams at most 32 MiB, verifies the ticket's size and "
         "SHA-256 when present, and reports computed checksum and cloud provenance. Never "
         "replaces an existing file or opens/loads data. Credentials and signed URLs are "
         "private. Inspect a completed telemetry download with imports.inspect_file before "
         "loading; pass the completed download_id to imports.load_file to preserve verified "
         "Cloud origin. Receipts last one hour in this session (128 retained). Cancellation "
         "removes the partial file; after an uncertain result inspect the destination before "
         "retrying. Subject to existing network timeouts and resource admission."},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Authorized Orsolt Cloud catalog queries in the isolated worker";
    feature.version = 1;
    for (const Row& row : rows) {
        OperationDescriptor operation =
            register_table_operation(feature_id, row.name, row.description, row.execution);
        // The download creates a local file, so it is the one operation not marked read-only. The
        // string_view makes this a comparison of text; two plain char pointers would be compared
        // by address.
        operation.read_only = std::string_view(row.name) != "download_artifact";
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

Json CloudCatalogFeature::authorization_status() const {
    Json status = Json::object();
    // Without an authorization source the reply has neither generation nor endpoint, and the next
    // step does not suggest signing in, since that could not help here.
    if (!authorization_) {
        status["available"] = false;
        status["next_step"] = "Orsolt Cloud is unavailable in this application instance.";
        return status;
    }
    // Availability and generation come from one call, so the generation reported is the one that
    // availability was judged against, even if a sign-in ends in between.
    const CloudUsability usability = authorization_->usable();
    status["available"] = usability.usable;
    status["authorization_generation"] = usability.generation;
    status["endpoint"] = authorization_->endpoint();
    // An explicit null when nothing needs doing, so the field is present in either case.
    status["next_step"] = usability.usable ? Json(nullptr) : Json(sign_in_step);
    return status;
}

Outcome CloudCatalogFeature::read(const Json&, Json arguments) const {
    // The arguments are decoded only to refuse bad ones; the decoded value is not used and does
    // not affect the status.
    if (auto empty = decode_operation_arguments<Record<ListOrganizations>>(std::move(arguments));
        !empty) {
        return std::unexpected(empty.error());
    }
    return authorization_status();
}

Task<Outcome> CloudCatalogFeature::run_background(std::string operation, Json arguments,
                                                  Uuid client, SnapshotRef snapshot) const {
    snapshot.reset();  // the catalog lives in the cloud, not in published state
    auto request = decode_request(operation, std::move(arguments));
    if (!request) {
        co_return std::unexpected(request.error());
    }
    if (auto valid = validate_cloud_request(*request); !valid) {
        co_return std::unexpected(valid.error());
    }
    if (!authorization_) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::unavailable, unauthorized));
    }
    // Called with an empty request because only the endpoint, access token, generation and lease
    // are wanted; the catalog request itself goes into the worker record below.
    auto authorized = authorization_->authorize(Json());
    if (!authorized) {
        co_return std::unexpected(authorized.error());
    }
    // The request is copied, not moved, because the download branch below still reads the resource
    // and artifact IDs from it.
    CloudCatalogWorkerRequest worker{
        .endpoint = authorized->endpoint,
        .access_token = std::move(authorized->access_token),
        .authorization_generation = authorized->authorization_generation,
        .request = *request,
        .staging_path = std::nullopt};
    AnalysisSubmission submission = isolated_submission(client, WorkerRequest{});
    // For other request types get_if gives null, so those jobs carry no staging path, no staging
    // reservation and no completion hook.
    if (const auto* download = std::get_if<DownloadArtifact>(&*request)) {
        const std::filesystem::path destination(download->destination);
        auto partial = co_await prepare_partial_download(*blocking_, destination);
        if (!partial) {
            co_return std::unexpected(partial.error());
        }
        // Resolving the target needs the partial path, so it has to follow the preparation.
        auto target = resolve_download_target(destination, *partial);
        if (!target) {
            co_return std::unexpected(target.error());
        }
        worker.staging_path = telemetry::utf8::to_valid_lossy(partial->string());
        // The endpoint and generation are copied from the worker record, so the origin describes
        // the authorization this download runs under. They must not be moved out, as the record is
        // still to be encoded.
        records::downloads::CloudOrigin origin{
            .endpoint = worker.endpoint,
            .resource = std::string(cloud_resource_wire_name(download->resource)),
            .id = download->id,
            .artifact_id = download->artifact_id,
            .authorization_generation = worker.authorization_generation};
        // Removes the partial file whenever the job ends, or when this call fails.
        submission.staging = std::make_shared<ExportStaging>(*target, *partial);
        // The hook gets the same resolved target as the staging above, not the destination text
        // from the arguments, so both refer to one path.
        submission.completion_hook = download_completion_hook(
            DownloadTarget{.destination = *target, .origin = {.value = std::move(origin)}},
            receipts_);
    }
    const std::uint64_t generation = worker.authorization_generation;
    // Replaces the blank request given to isolated_submission. The worker record must be final by
    // now, staging path included, because to_json turns it into a separate value that later
    // changes would not reach.
    submission.request =
        WorkerRequest{.operation = "cloud_catalog", .source = "", .context = to_json(worker)};
    // The lease that came with the access token travels with the submission, which ties the job to
    // the sign-in that authorized it.
    submission.token = std::move(authorized->token);
    // Goes straight to the submitter, not through submit_analysis_job, whose checks refuse a
    // submission without inputs.
    co_return queued(co_await submitter_->submit(std::move(submission)), generation);
}

}  // namespace kelvanor::application
