#include <algorithm>

#include "kelvanor-application/analysis/job_execution.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t fragment_bytes = 65'536;

ApplicationError unavailable(std::string_view message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

Json begin_message(const SourceSnapshot& source) {
    Json message = Json::object();
    message["kind"] = "begin";
    message["source"] = source.id.to_string();
    message["header"] = source.header;
    message["through"] = source.through;
    message["context_revision"] =
        source.context_revision ? Json(*source.context_revision) : Json(nullptr);
    return message;
}

Json fragment_message(const SourceSnapshot& source, std::uint64_t ordinal,
                      const std::vector<std::uint8_t>& record, std::size_t offset) {
    const std::size_t length = std::min(fragment_bytes, record.size() - offset);
    Json message = Json::object();
    message["kind"] = "fragment";
    message["source"] = source.id.to_string();
    message["ordinal"] = ordinal;
    message["decision"] = "accepted";
    message["native_revision"] =
        source.native_revision ? Json(*source.native_revision) : Json(nullptr);
    message["offset"] = offset;
    message["total"] = record.size();
    const auto first = record.begin() + static_cast<std::ptrdiff_t>(offset);
    // Written as a JSON array of numbers without a node per byte.
    message["bytes"] =
        Json::binary(std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length)));
    return message;
}

std::expected<std::uint64_t, ApplicationError> acknowledged_through(const Json& ack) {
    const auto through = ack.is_object() ? ack.find("through") : ack.end();
    if (!ack.is_object() || through == ack.end() || !through->is_number_unsigned()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::worker_failed,
                                   "The analysis worker sent an invalid input acknowledgement."));
    }
    return through->get<std::uint64_t>();
}

}  // namespace

Task<std::expected<Json, ApplicationError>> send_input(const JobHandles& job, WorkerProcess& worker,
                                                       Json message) {
    // Built apart: g++ 12 mishandles a braced initializer inside a co_await.
    AnalysisRequest request{.operation = "__input", .source = "", .context = std::move(message)};
    auto reply = co_await worker_round_trip(job, worker, std::move(request));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    if (reply->error) {
        co_return std::unexpected(std::move(*reply->error));
    }
    co_return reply->value.value_or(Json(nullptr));
}

Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source) {
    auto begun = co_await send_input(job, worker, begin_message(source));
    if (!begun) {
        co_return std::unexpected(std::move(begun.error()));
    }
    auto held = acknowledged_through(*begun);
    if (!held) {
        co_return std::unexpected(std::move(held.error()));
    }
    if (*held >= source.through) {
        co_return 0;
    }
    if (!source.completed) {
        co_return std::unexpected(unavailable("The captured source has no recorded input."));
    }
    auto snapshot = telemetry::RecordedSnapshot::capture(*source.completed, source.id.bytes);
    if (!snapshot) {
        co_return std::unexpected(unavailable(snapshot.error()));
    }
    if (auto sought = snapshot->seek(*held); !sought) {
        co_return std::unexpected(unavailable(sought.error()));
    }
    std::uint64_t sent_records = 0;
    for (std::uint64_t ordinal = *held + 1; ordinal <= source.through; ++ordinal) {
        auto chunk = snapshot->next_chunk();
        if (!chunk) {
            co_return std::unexpected(unavailable(chunk.error()));
        }
        if (!*chunk) {
            break;
        }
        ++sent_records;
        const std::vector<std::uint8_t>& record = **chunk;
        for (std::size_t offset = 0; offset == 0 || offset < record.size();
             offset += fragment_bytes) {
            auto sent =
                co_await send_input(job, worker, fragment_message(source, ordinal, record, offset));
            if (!sent) {
                co_return std::unexpected(std::move(sent.error()));
            }
        }
    }
    co_return sent_records;
}

std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> capture_source_snapshot(
    const Uuid& id, const telemetry::StorageHandle& storage) {
    auto snapshot = telemetry::RecordedSnapshot::capture(storage, id.bytes);
    if (!snapshot) {
        return std::unexpected(unavailable(snapshot.error()));
    }
    auto source = std::make_shared<SourceSnapshot>();
    source->id = id;
    source->header = snapshot->header_json();
    source->through = snapshot->record_count();
    source->native_revision = snapshot->header().revision;
    source->completed = storage;
    return source;
}

}  // namespace kelvanor::application
