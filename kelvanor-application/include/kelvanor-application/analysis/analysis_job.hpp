#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/worker_exchange.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/sealed_input/sealed_input.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

// The records of one analysis job: what the worker is asked, the sources a
// job reads, everything a submission hands the job service and the outcome
// it keeps.
namespace kelvanor::application {

inline constexpr std::size_t analysis_source_limit_bytes = 524'288;  // 512 KiB

// The request the worker executes: operation, source text, context.
using AnalysisRequest = WorkerRequest;

template <typename R>
struct RecordSpec;

// The outcome of one job. Written with the keys value, error, execution_ms,
// preparation_ms, deferred_ms and worker_instance (left out when unknown).
struct AnalysisResult {
    std::optional<Json> value{};
    std::optional<ApplicationError> error{};
    std::uint64_t execution_ms = 0;
    std::uint64_t preparation_ms = 0;
    std::uint64_t deferred_ms = 0;
    std::optional<Uuid> worker_instance{};

    static AnalysisResult failure(ApplicationError error);
    // Whether the result's JSON text (as to_json writes it) is at most
    // `budget` bytes, found without copying the value or writing all of it.
    bool fits_within(std::size_t budget) const;
    // The worker's reply as read: execution_ms required, the other times 0 when absent, other
    // keys skipped.
    static const RecordSpec<AnalysisResult>& spec();
};

Json to_json(const AnalysisResult& result);
// Reads a worker's reply envelope; a body that is not one is invalid_arguments
// with the reader's text. The value is moved out of the reply, which a reply of
// many points makes worth it.
std::expected<AnalysisResult, ApplicationError> read_analysis_result(Json reply);

// An immutable picture of one published source as a job captured it: its
// identity, the descriptor sent as its "header", the boundary the job reads up
// to (the number of records), and where its inputs are streamed from: the
// sealed recording of a completed source, or the archive of a live one.
struct SourceSnapshot {
    Uuid id;
    Json header;
    std::uint64_t through = 0;
    std::optional<std::uint64_t> native_revision;
    // The analysis context the job's queries carry: a worker that already holds the source
    // under this context keeps it instead of being sent it again.
    std::optional<std::uint64_t> context_revision;
    std::optional<telemetry::StorageHandle> completed;
    // Of a completed source: only these channels (and the mandatory ones) are
    // sent, as the recording's projection.
    std::optional<std::vector<telemetry::ChannelName>> projection;
    // Of a live source: its newest archive segment, which links to the older ones.
    std::shared_ptr<const ArchiveSegment> newest_segment;
};

// The snapshot of a sealed recording published under `id`; the recording's
// own refusal text (a live file, too many channels) when it cannot be captured.
std::expected<std::shared_ptr<const SourceSnapshot>, ApplicationError> capture_source_snapshot(
    const Uuid& id, const telemetry::StorageHandle& storage);

// What a preparation step produces in place of the placeholder request.
struct PreparedRequest {
    AnalysisRequest request;
    bool reserve_sources = false;
    std::shared_ptr<void> attachment;
};

using PreparationStep =
    std::function<Task<std::expected<PreparedRequest, ApplicationError>>(JobToken)>;
// Called once with the outcome before it is kept; it may replace the outcome.
using CompletionHook = std::function<void(const Uuid& job, AnalysisResult& outcome)>;

// Counts the job in the headroom counters for as long as it lives.
class AnalysisJobHold {
  public:
    explicit AnalysisJobHold(std::shared_ptr<Responsiveness> tracker);
    ~AnalysisJobHold();
    AnalysisJobHold(const AnalysisJobHold&) = delete;
    AnalysisJobHold& operator=(const AnalysisJobHold&) = delete;
    const std::shared_ptr<Responsiveness>& tracker() const { return tracker_; }

  private:
    std::shared_ptr<Responsiveness> tracker_;
};

// Everything one submission hands the job service.
struct JobRequest {
    AnalysisRequest request;
    std::vector<std::shared_ptr<const SourceSnapshot>> sources;  // at most four
    JobToken token;
    std::shared_ptr<AnalysisJobHold> hold;
    PreparationStep preparation;     // optional
    CompletionHook completion_hook;  // optional, called once
    std::shared_ptr<void> attachment;
    bool reserve_sources = false;
};

// The request that a preparation step replaces before anything reaches the worker.
AnalysisRequest pending_preparation_request();

}  // namespace kelvanor::application
