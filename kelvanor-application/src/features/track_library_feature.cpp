/*
 * Offers listing and inspection of local track files, both carried out by an isolated worker
 * rather than here. run_background checks the call, wraps the library root, operation name and
 * arguments into a worker request, submits it and answers with the queued job. The check functions
 * outside the anonymous namespace hold the argument rules and work on decoded records without
 * touching the library.
 */
#include "kelvanor-application/features/track_library_feature.hpp"

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "local_file_checks.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

namespace tr = records::track_library;

constexpr std::string_view feature_id = "track_library";

ApplicationError invalid(const char* message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// An absent revision passes; one that is given must have the form of a SHA-256 in hex. Whether it
// matches the files is not decided here.
std::expected<void, ApplicationError> check_revision(const std::optional<std::string>& revision) {
    if (revision && !is_sha256_hex(*revision)) {
        return std::unexpected(invalid("Use the returned SHA-256 revision."));
    }
    return {};
}

// Decodes only to validate: the record is thrown away, and the caller keeps its own arguments to
// forward. That is why each branch decodes a copy.
std::expected<void, ApplicationError> check_call(std::string_view operation,
                                                 const Json& arguments) {
    if (operation == "list") {
        auto call = decode_operation_arguments<Record<tr::List>>(Json(arguments));
        return call ? check_track_list(*call) : std::unexpected(call.error());
    }
    if (operation == "inspect_file") {
        auto call = decode_operation_arguments<Record<tr::InspectFile>>(Json(arguments));
        return call ? check_track_inspection(*call) : std::unexpected(call.error());
    }
    // A new operation needs a branch above as well as a row in descriptor(), or its calls end here
    // with not_found.
    return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown track-library operation."));
}

}  // namespace

std::expected<void, ApplicationError> check_track_list(const tr::List& call) {
    // A page past the first must name the catalog revision it continues. Offset 0 without a
    // revision passes, while offset 1 without one is refused. Both upper limits are themselves
    // allowed.
    if (call.limit < 1 || call.limit > track_page_limit || call.offset > track_offset_limit ||
        (call.offset != 0 && !call.expected_revision)) {
        return std::unexpected(invalid(
            "Request 1..128 tracks per page and reuse the catalog revision for later pages."));
    }
    return check_revision(call.expected_revision);
}

std::expected<void, ApplicationError> check_track_inspection(const tr::InspectFile& call) {
    // The path is judged before the revision, so a call with both wrong is told about the path.
    if (!is_acceptable_local_file(call.path, {"ktrck"})) {
        return std::unexpected(invalid("Choose an absolute local .ktrck path."));
    }
    return check_revision(call.expected_revision);
}

FeatureDescriptor TrackLibraryFeature::descriptor() const {
    const std::pair<const char*, const char*> rows[] = {
        {"list",
         "List local .ktrck files recursively in Kelvanor's Documents/Kelvanor/tracks library. "
         "Links are excluded. Returns exact paths, sizes and a revision for coherent directory "
         "pagination; file content revisions come from inspect_file. Bounded to 2048 directory "
         "entries, 16 levels and 128 results per page. Missing library is empty; unreadable "
         "subtrees are errors. Runs as optional isolated analysis and never changes the active "
         "track."},
        {"inspect_file",
         "Inspect a local track file without loading it: exact geometry, definition ID, "
         "start/finish, sectors and units using native track calculations. At most 512 KiB, 4096 "
         "points and 64 sectors. Returns file SHA-256 separately from canonical definition "
         "identity; expected_revision detects external edits. Analysis execution limits apply. "
         "This does not change or re-detect laps in Kelvanor."},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Local track discovery and isolated inspection";
    feature.version = 1;
    for (const auto& [name, description] : rows) {
        OperationDescriptor operation =
            register_table_operation(feature_id, name, description, ExecutionClass::background_job);
        // Set for both operations, although they run as background jobs: neither changes a track.
        operation.read_only = true;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

Task<Outcome> TrackLibraryFeature::run_background(std::string operation, Json arguments,
                                                  Uuid client, SnapshotRef snapshot) const {
    // Released now, the snapshot is not held by this coroutine while the submission is awaited.
    snapshot.reset();  // the library is read from disk by the worker
    // Runs before anything is submitted, so a malformed call costs no worker.
    if (auto checked = check_call(operation, arguments); !checked) {
        co_return std::unexpected(checked.error());
    }
    const std::string root = library_.string();
    // A folder name may hold bytes that are not UTF-8, and the root travels as JSON text. A name
    // with the byte 0xff, for example, ends here as unavailable.
    if (!telemetry::utf8::is_valid(root)) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The track library folder cannot be named as text."));
    }
    // The worker receives the arguments as the caller sent them, defaults not filled in.
    Json context = Json::object();
    context["root"] = root;
    context["operation"] = operation;
    // The last use of the arguments, so they can be moved; the check above worked on a copy.
    context["arguments"] = std::move(arguments);
    WorkerRequest request{
        .operation = "track_library", .source = "", .context = std::move(context)};
    AnalysisSubmission submission = isolated_submission(client, std::move(request));
    // Waits for the submission to be taken, and the answer then describes the job, not the tracks.
    const auto job = co_await submitter_->submit(std::move(submission));
    co_return queued_job_answer(job);
}

}  // namespace kelvanor::application
