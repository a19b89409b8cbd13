/*
 * Prepares the background jobs that browse outings on a directly connected device and download one
 * of them to a file. Catalog calls are decoded, checked and handed to a worker as one request. A
 * download also ties the link to a matching file name, prepares a partial file and attaches a
 * completion hook that knows the final target and the origin. Both paths answer when the job has
 * been submitted, not when its work is done.
 */
#include "kelvanor-application/features/device_feature.hpp"

#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/devices/device_catalog_checks.hpp"
#include "kelvanor-application/devices/device_outing_link.hpp"
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

namespace dr = records::device;

// Used for the feature's own id and for the table lookup in descriptor, so the two cannot drift
// apart.
constexpr std::string_view feature_id = "device";

// Decodes, checks and then writes the arguments out again, so the worker receives the typed form
// that passed the check and not the caller's raw JSON.
template <typename Call>
std::expected<Json, ApplicationError> catalog_arguments(Json arguments) {
    auto call = decode_operation_arguments<Record<Call>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    if (auto checked = check_device_catalog_call(*call); !checked) {
        return std::unexpected(checked.error());
    }
    return write_value<Record<Call>>(*call);
}

// The address as the device serves it: scheme, host, port and path (the
// address check has refused user names, queries and fragments).
std::string url_text(const AbsoluteUrl& url) {
    std::string text = url.scheme + "://" + url.host;
    if (url.port) {
        text += ":" + std::to_string(*url.port);
    }
    return text + url.path;
}

// "/api/outings/<outing>/data" or "/api/outings/<outing>/videos/<video>/with-data".
struct DownloadIds {
    // Stays empty when the path has fewer than three segments.
    std::string outing;
    // Set only for paths of the second form, where the segment after the outing is "videos".
    std::optional<std::string> video;
};

// Picks ids by position, so it depends on the path shape shown above. For
// "/api/outings/A/videos/V/with-data" the segments are api, outings, A, videos, V and with-data,
// which gives outing A and video V.
DownloadIds ids_of(std::string_view path) {
    std::vector<std::string> segments;
    // Skips the leading slash; starting at 0 would add an empty first segment and shift every
    // position by one.
    std::size_t start = 1;
    while (start <= path.size()) {
        // When no slash is left, find returns npos and the minimum turns that into the path
        // length. The last segment then ends there, and start moves one past the length, which
        // ends the loop.
        const auto end = std::min(path.find('/', start), path.size());
        segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    DownloadIds ids;
    if (segments.size() >= 3) {
        ids.outing = segments[2];
    }
    if (segments.size() >= 5 && segments[3] == "videos") {
        ids.video = segments[4];
    }
    return ids;
}

}  // namespace

// Bundles the operation name with its checked arguments, since both catalog reads share one worker
// operation and the worker needs the name to tell them apart. Other names give an error.
std::expected<Json, ApplicationError> device_catalog_request(std::string_view operation,
                                                             Json arguments) {
    std::expected<Json, ApplicationError> checked =
        operation == "list_outings" ? catalog_arguments<dr::catalog::List>(std::move(arguments))
        : operation == "inspect_outing"
            ? catalog_arguments<dr::catalog::Inspect>(std::move(arguments))
            : std::unexpected(
                  ApplicationError::invalid_arguments("Unknown device catalog operation."));
    if (!checked) {
        return checked;
    }
    Json request = Json::object();
    request["operation"] = std::string(operation);
    request["arguments"] = std::move(*checked);
    return request;
}

FeatureDescriptor DeviceFeature::descriptor() const {
    const std::pair<const char*, const char*> rows[] = {
        {"list_outings",
         "Browse a directly connected Orsolt device's recorded outings with name/tag/time/"
         "completion filters and revision-checked pagination. Supply its exact gRPC-web origin "
         "from connection information; never infer a port. Optionally supply its same-host "
         "export origin to obtain native Kelvanor download links. Runs in the isolated analysis "
         "queue; wait with analysis.wait_for_job. Reads only device identity and outing "
         "metadata, with no configuration or recording control. Catalogs above 4 MiB or 4096 "
         "outings require Orsolt's native browser."},
        {"inspect_outing",
         "Read device-reported outing details, lap and sector times, data quality, and "
         "recording metadata. An optional export origin provides .kln/.xkln download links. "
         "Times carry explicit units and origin; missing times remain null. Does not load the "
         "outing or alter recording. Wait with analysis.wait_for_job."},
        {"download_outing",
         "Download the exact kelvanor://open outing-export link provided by Orsolt to a new "
         "local .kln/.xkln file. Uses native link validation, an isolated analysis job, bounded "
         "streaming and a 32 MiB decoded limit. Does not configure a device, control recording, "
         "connect live telemetry or load the file. Wait with analysis.wait_for_job, then use "
         "imports.inspect_file and imports.load_file with the returned SHA-256 and download_id "
         "to preserve device origin. Never invent a device URL or replace an existing file. "
         "After an uncertain result inspect the destination before retrying. Redirects and proxy "
         "forwarding are disabled."},
    };
    // Name and description come from the table above, so an operation added there is registered by
    // the loop; it also needs a branch in run_background before it can run.
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Direct Orsolt device outings";
    feature.version = 1;
    for (const auto& [name, description] : rows) {
        OperationDescriptor operation =
            register_table_operation(feature_id, name, description, ExecutionClass::background_job);
        // Only the download creates a file, so it alone loses the read-only mark. A new row counts
        // as read-only unless this condition is extended.
        operation.read_only = std::string_view(name) != "download_outing";
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

// Sends downloads down their own path, because they need a destination, a partial file and a
// completion hook. Catalog reads need none of these and are submitted as they are.
Task<Outcome> DeviceFeature::run_background(std::string operation, Json arguments, Uuid client,
                                            SnapshotRef snapshot) const {
    snapshot.reset();  // the device is asked by the worker, not the published state
    if (operation == "download_outing") {
        co_return co_await download(std::move(arguments), client);
    }
    if (operation != "list_outings" && operation != "inspect_outing") {
        co_return std::unexpected(ApplicationError::invalid_arguments("Unknown device operation."));
    }
    auto request = device_catalog_request(operation, std::move(arguments));
    if (!request) {
        co_return std::unexpected(request.error());
    }
    WorkerRequest worker{
        .operation = "device_catalog", .source = "", .context = std::move(*request)};
    co_return queued_job_answer(
        co_await submitter_->submit(isolated_submission(client, std::move(worker))));
}

// Checks the arguments, the link and the file name before the partial file is prepared, so a
// malformed request leaves nothing on disk. The later order matters too: the target is resolved
// from the partial file, and the submission needs both.
Task<Outcome> DeviceFeature::download(Json arguments, Uuid client) const {
    auto call = decode_operation_arguments<Record<dr::Download>>(std::move(arguments));
    if (!call) {
        co_return std::unexpected(call.error());
    }
    auto link = parse_device_outing_link(call->link);
    if (!link) {
        co_return std::unexpected(ApplicationError::invalid_arguments(link.error()));
    }
    const std::filesystem::path destination(call->destination);
    // The extension includes its dot and is compared with case, so for a link of format kln the
    // name run.kln matches, but run.KLN and run.xkln do not.
    if (!is_acceptable_destination(call->destination) ||
        destination.extension().string() != "." + link->format) {
        co_return std::unexpected(ApplicationError::invalid_arguments(
            "Choose a new absolute filename with the link's .kln or .xkln extension."));
    }
    auto partial = co_await prepare_partial_download(*blocking_, destination);
    if (!partial) {
        co_return std::unexpected(partial.error());
    }
    auto target = resolve_download_target(destination, *partial);
    if (!target) {
        co_return std::unexpected(target.error());
    }
    // Must be read before the origin is built, which moves both ids out of it.
    DownloadIds ids = ids_of(link->url.path);
    // The recording is kept only for xkln links; for another format it stays empty even if the
    // path held a video id.
    records::downloads::DeviceOrigin origin{
        .url = url_text(link->url),
        .outing = std::move(ids.outing),
        .recording = link->format == "xkln" ? std::move(ids.video) : std::nullopt,
        .format = link->format};
    const Json context = to_json(DeviceCatalogWorkerRequest{
        .arguments = write_value<Record<dr::Download>>(*call),
        .staging_path = telemetry::utf8::to_valid_lossy(partial->string())});
    AnalysisSubmission submission = isolated_submission(
        client, WorkerRequest{.operation = "device_download", .source = "", .context = context});
    // Removes the partial file whenever the job ends, or when this call fails.
    submission.staging = std::make_shared<ExportStaging>(*target, *partial);
    // The worker gets only the call and the staging path. The final target and the origin stay on
    // this side, in the hook, together with the receipts.
    submission.completion_hook = download_completion_hook(
        DownloadTarget{.destination = *target, .origin = {.value = std::move(origin)}}, receipts_);
    submission.token = JobToken();
    co_return queued_job_answer(co_await submitter_->submit(std::move(submission)));
}

}  // namespace kelvanor::application
