/*
 * Narrows what a worker receives of a captured source to the channels its job reads.
 * send_source_inputs first settles an exact channel set; without one, or without a completed
 * recording, it transfers the source as captured. Otherwise the worker names the channels the
 * preview modules depend on, these are merged with the exact set, and send_projection projects the
 * recording, has projected_descriptor check the header against the capture, and transfers an
 * altered copy of the snapshot. Planning has to come before projecting because its answer decides
 * the channels. An error at a step goes back to the caller and ends the sequence.
 */
#include "source_inputs.hpp"

#include <algorithm>

#include "kelvanor-application/analysis/analysis_inputs.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

using Channels = std::vector<telemetry::ChannelName>;
using Sent = std::expected<void, ApplicationError>;

// These operations have their channels worked out from the job's operation and context; for
// others, exact_channels looks at the queries.
bool reads_operation_channels(std::string_view operation) {
    return operation == "telemetry_optimal" || operation == "telemetry_detector" ||
           operation == "telemetry_reference" || operation == "telemetry_script_export";
}

std::expected<ExactChannels, ApplicationError> exact_channels(const JobRequest& request,
                                                              const SourceSnapshot& source,
                                                              const std::vector<Json>& queries) {
    const AnalysisRequest& job = request.request;
    return reads_operation_channels(job.operation)
               ? operation_exact_channels(job.operation, job.context, source.id)
               : exact_query_channels(queries);
}

// The channels the worker's plan of the preview modules names.
Task<std::expected<Channels, ApplicationError>> plan_previews(const SourceSnapshot& source,
                                                              std::vector<Json> modules,
                                                              WorkerProcess& worker,
                                                              const JobHandles& job,
                                                              ExecutionTimes& times) {
    Json context = Json::object();
    context["header"] = source.header;
    context["previews"] = std::move(modules);
    AnalysisRequest plan{
        .operation = "__plan_recorded_previews", .source = "", .context = std::move(context)};
    auto reply = co_await worker_round_trip(job, worker, std::move(plan));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    // Added before the reply's error is looked at, so a plan that fails inside the worker still
    // counts towards the job's execution time.
    times.extra_execution_ms += reply->execution_ms;
    if (reply->error) {
        co_return std::unexpected(std::move(*reply->error));
    }
    // A reply without a value is read as null, so it goes through the same decoding as a malformed
    // one and a refusal becomes worker_failed.
    auto names = read_value<kinds::List<Record<records::telemetry::ChannelName>>>(
        reply->value.value_or(Json(nullptr)));
    if (!names) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::worker_failed, names.error()));
    }
    // The limit applies to the names as the worker listed them, before duplicates are merged: 512
    // names pass, 513 are refused even if some repeat.
    if (names->size() > preview_dependency_limit) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Preview dependencies exceed the source channel limit."));
    }
    Channels channels;
    for (auto& name : *names) {
        channels.emplace_back(std::move(name.system), std::move(name.name));
    }
    co_return channels;
}

// Gives a value only for a JSON integer of zero or more: 7 gives 7, while -7, 7.0, "7" and a
// missing member give none. The sign is tested only for signed storage, so large unsigned values
// are not forced through a signed type.
std::optional<std::uint64_t> non_negative(const Json* value) {
    if (value == nullptr || !value->is_number_integer() ||
        (!value->is_number_unsigned() && value->get<std::int64_t>() < 0)) {
        return std::nullopt;
    }
    return value->get<std::uint64_t>();
}

// Both absent, or both present and equal.
bool same_revision(const Json* value, std::optional<std::uint64_t> expected) {
    if (value == nullptr || value->is_null()) {
        return !expected;
    }
    // The test for a present expected value matters: a malformed revision such as -1 reads as
    // none, and would otherwise equal an absent expected revision.
    return expected && non_negative(value) == expected;
}

// The pointer refers into the object passed in, so it must not outlive that object or be kept
// across changes to it.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The projection of the channels, or none when the recording gives none.
Task<std::expected<void, ApplicationError>> send_projection(const SourceSnapshot& source,
                                                            const Channels& channels,
                                                            WorkerProcess& worker,
                                                            const JobHandles& job) {
    // Waits for the job's turn before the projection work starts, so a cancelled or blocked job
    // does not project the recording first. The caller must have checked that source.completed is
    // set, since it is dereferenced below.
    if (auto turn = co_await await_job_turn(job, worker); !turn) {
        co_return std::unexpected(std::move(turn.error()));
    }
    auto projection =
        telemetry::RecordedSnapshot::project(*source.completed, source.id.bytes, channels);
    if (!projection) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, projection.error()));
    }
    // Checked against the untouched source, whose record count is the one the projection claims to
    // come from; the copy made below carries the projection's own count instead.
    auto descriptor = projected_descriptor(source, projection->header_json());
    if (!descriptor) {
        co_return std::unexpected(std::move(descriptor.error()));
    }
    // The captured source is shared by reference and stays as it was; only this copy gets the
    // narrowed header, count and channel list.
    SourceSnapshot projected = source;
    projected.header = std::move(*descriptor);
    projected.through = projection->record_count();
    projected.projection = channels;
    if (auto sent = co_await transfer_recorded_input(job, worker, projected); !sent) {
        co_return std::unexpected(std::move(sent.error()));
    }
    co_return Sent{};
}

}  // namespace

std::expected<Json, ApplicationError> projected_descriptor(const SourceSnapshot& captured,
                                                           Json projected) {
    if (!projected.is_object() ||
        non_negative(member(projected, "projection_source_records")) != captured.through ||
        !same_revision(member(projected, "revision"), captured.native_revision)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Recorded projection does not match its captured source."));
    }
    // A member the captured header lacks is not added, so the projection's own value, if it has
    // one, stands.
    for (const char* kept : {"publication_generation", "download"}) {
        if (const Json* value = member(captured.header, kept)) {
            projected[kept] = *value;
        }
    }
    // The catalog is null when the captured header has no stream object or the stream has no
    // channels; the key itself is written either way.
    const Json* stream = member(captured.header, "stream");
    const Json* catalog = stream && stream->is_object() ? member(*stream, "channels") : nullptr;
    projected["projection_catalog"] = catalog ? *catalog : Json(nullptr);
    return projected;
}

Task<std::expected<void, ApplicationError>> send_source_inputs(
    const JobRequest& request, const SourceSnapshot& source, const std::vector<Json>& queries,
    WorkerProcess& worker, const JobHandles& job, ExecutionTimes& times) {
    auto exact = exact_channels(request, source, queries);
    if (!exact) {
        co_return std::unexpected(std::move(exact.error()));
    }
    // An exact set that is present but empty does not take this path: it still leads to a
    // projection, of whatever channels the previews add.
    if (!*exact || !source.completed) {
        auto sent = co_await transfer_recorded_input(job, worker, source);
        co_return sent ? Sent{} : Sent(std::unexpected(std::move(sent.error())));
    }
    Channels channels;
    for (const auto& [system, name] : **exact) {
        channels.emplace_back(system, name);
    }
    auto modules =
        preview_modules(request.request.operation, request.request.context, source.id, queries);
    if (!modules.empty()) {
        auto dependencies = co_await plan_previews(source, std::move(modules), worker, job, times);
        if (!dependencies) {
            co_return std::unexpected(std::move(dependencies.error()));
        }
        channels.insert(channels.end(), dependencies->begin(), dependencies->end());
    }
    // Sorting comes first because unique drops only neighbouring duplicates: A, B, A becomes A, A,
    // B and then A, B. A channel named by both a query and a preview is thus projected once.
    std::ranges::sort(channels);
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    co_return co_await send_projection(source, channels, worker, job);
}

}  // namespace kelvanor::application
