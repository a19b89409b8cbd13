/*
 * Offers the job registry to clients as three operations: waiting, reading status and cancelling.
 * The one registered as a published read is answered at once by read_published, and the two
 * registered as background jobs are handled by the coroutine run_background. Both paths find the
 * job by id in the shared registry, and reading and waiting end in the same status record.
 */
#include "kelvanor-application/command_jobs/commands_feature.hpp"

#include <array>

#include "kelvanor-application/records/command_jobs/command_job_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

std::expected<Uuid, ApplicationError> decode_target(Json arguments) {
    auto target =
        decode_operation_arguments<Record<records::command_jobs::Target>>(std::move(arguments));
    if (!target) {
        return std::unexpected(target.error());
    }
    return target->id;
}

}  // namespace

FeatureDescriptor CommandsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "commands";
    feature.description = "Progress and cancellation for long workspace commands";
    feature.version = 1;
    auto wait = register_table_operation(
        "commands", "wait_for_job",
        "Wait up to ten seconds for a workspace command to complete. Commands queue in arrival "
        "order and are prepared when their turn comes; while the person interacts, cheap UI steps "
        "continue and expensive ones wait briefly. A completed result contains the committed "
        "revision; failed/cancelled commands contain an error. Do not resubmit a pending command.",
        ExecutionClass::background_job);
    wait.read_only = true;
    auto status = register_table_operation(
        "commands", "job_status",
        "Read command progress without UI work, including queued_ahead. Completed results are "
        "retained for sixty seconds or sixteen commands; reads do not extend retention.",
        ExecutionClass::published_read);
    auto cancel = register_table_operation(
        "commands", "cancel_job",
        "Cancel this client's command before its atomic visible commit. An already committed "
        "change remains recoverable through history.",
        ExecutionClass::background_job);
    feature.operations = {std::move(wait), std::move(status), std::move(cancel)};
    return feature;
}

// The operation name and snapshot go unused because job_status is the single published read here
// and its answer comes from the live registry.
Outcome CommandsFeature::read_published(std::string_view, const Json&, const SnapshotRef&,
                                        Json arguments) const {
    auto id = decode_target(std::move(arguments));
    if (!id) {
        return std::unexpected(id.error());
    }
    auto job = find_command_job(*jobs_, *id);
    if (!job) {
        return std::unexpected(job.error());
    }
    return command_job_status(*jobs_, **job, *tracker_);
}

Task<Outcome> CommandsFeature::run_background(std::string operation, Json arguments, Uuid client,
                                              SnapshotRef) const {
    // The handler is shared and outlives the task: copy what the task needs.
    auto jobs = jobs_;
    auto tracker = tracker_;
    if (operation == "cancel_job") {
        // The client id matters only in this branch: the registry compares it with the job's
        // owner.
        auto id = decode_target(std::move(arguments));
        if (!id) {
            co_return std::unexpected(id.error());
        }
        co_return cancel_command_job(*jobs, *id, client);
    }
    if (operation != "wait_for_job") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown command job operation."));
    }
    auto wait =
        decode_operation_arguments<Record<records::command_jobs::Wait>>(std::move(arguments));
    if (!wait) {
        co_return std::unexpected(wait.error());
    }
    const std::uint64_t timeout_ms = wait->timeout_ms;
    // Looked up before the limit check, so an unknown id is reported as not found whatever the
    // timeout. The held reference keeps the job alive across the suspension below, even if the
    // registry drops it meanwhile.
    auto job = find_command_job(*jobs, wait->id);
    if (!job) {
        co_return std::unexpected(job.error());
    }
    // A longer timeout is refused, not shortened. The check also keeps the sum for the deadline
    // small.
    if (timeout_ms > longest_job_wait_ms) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                         "Wait at most ten seconds at a time."));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Resumes when an outcome arrives or the deadline passes. A timeout is not an error: the
    // status then still shows the job as pending, and the client may wait again.
    co_await (*job)->outcome->wait_until(deadline);
    co_return command_job_status(*jobs, **job, *tracker);
}

}  // namespace kelvanor::application
