#include "kelvanor-application/command_jobs/commands_feature.hpp"

#include <array>

#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

constexpr std::array<std::string_view, 1> target_fields = {"id"};
constexpr std::array<std::string_view, 2> wait_fields = {"id", "timeout_ms"};

SchemaDescription target_schema() {
    return SchemaDescription{
        "Target",
        Json{{"type", "object"},
             {"additionalProperties", false},
             {"properties", {{"id", {{"type", "string"}, {"format", "uuid"}}}}},
             {"required", {"id"}}},
        {}};
}

SchemaDescription wait_schema() {
    return SchemaDescription{
        "Wait",
        Json{{"type", "object"},
             {"additionalProperties", false},
             {"properties",
              {{"id", {{"type", "string"}, {"format", "uuid"}}},
               {"timeout_ms", {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}}}},
             {"required", {"id", "timeout_ms"}}},
        {}};
}

std::expected<Uuid, ApplicationError> decode_target(const Json& arguments) {
    auto reader =
        decoded(RecordReader::open(arguments, "Target", target_fields, UnknownKeys::refuse));
    if (!reader) {
        return std::unexpected(reader.error());
    }
    return decoded(reader->required_uuid("id"));
}

}  // namespace

FeatureDescriptor CommandsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "commands";
    feature.description = "Progress and cancellation for long workspace commands";
    feature.version = 1;
    auto wait = register_operation(
        "wait_for_job",
        "Wait up to ten seconds for a workspace command to complete. Commands queue in arrival "
        "order and are prepared when their turn comes; while the person interacts, cheap UI steps "
        "continue and expensive ones wait briefly. A completed result contains the committed "
        "revision; failed/cancelled commands contain an error. Do not resubmit a pending command.",
        ExecutionClass::background_job, wait_schema(), any_value_schema());
    wait.read_only = true;
    auto status = register_operation(
        "job_status",
        "Read command progress without UI work, including queued_ahead. Completed results are "
        "retained for sixty seconds or sixteen commands; reads do not extend retention.",
        ExecutionClass::published_read, target_schema(), any_value_schema());
    auto cancel = register_operation(
        "cancel_job",
        "Cancel this client's command before its atomic visible commit. An already committed "
        "change remains recoverable through history.",
        ExecutionClass::background_job, target_schema(), any_value_schema());
    feature.operations = {std::move(wait), std::move(status), std::move(cancel)};
    return feature;
}

Outcome CommandsFeature::read_published(std::string_view, const Json&, const SnapshotRef&,
                                        Json arguments) const {
    auto id = decode_target(arguments);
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
        auto id = decode_target(arguments);
        if (!id) {
            co_return std::unexpected(id.error());
        }
        co_return cancel_command_job(*jobs, *id, client);
    }
    if (operation != "wait_for_job") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown command job operation."));
    }
    auto reader = decoded(RecordReader::open(arguments, "Wait", wait_fields, UnknownKeys::refuse));
    if (!reader) {
        co_return std::unexpected(reader.error());
    }
    auto id = decoded(reader->required_uuid("id"));
    if (!id) {
        co_return std::unexpected(id.error());
    }
    auto timeout_ms = decoded(reader->required_u64("timeout_ms"));
    if (!timeout_ms) {
        co_return std::unexpected(timeout_ms.error());
    }
    auto job = find_command_job(*jobs, *id);
    if (!job) {
        co_return std::unexpected(job.error());
    }
    if (*timeout_ms > longest_job_wait_ms) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                         "Wait at most ten seconds at a time."));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeout_ms);
    co_await (*job)->outcome->wait_until(deadline);
    co_return command_job_status(*jobs, **job, *tracker);
}

}  // namespace kelvanor::application
