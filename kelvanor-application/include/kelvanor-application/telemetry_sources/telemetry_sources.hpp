#pragma once

// The program-wide register of published recorded and live sources: the
// catalog, the live archive budget, the assistant access gate, and the two
// background tasks that keep the catalog current (context publication and a
// prune pass every second), both on the application service's runtime.

#include <atomic>
#include <functional>
#include <memory>

#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

namespace kelvanor::application {

inline constexpr std::size_t context_request_capacity = 32;
inline constexpr std::chrono::seconds catalog_prune_period{1};
inline constexpr const char* assistant_access_disabled = "Assistant access is disabled.";

using ContextComputation = std::function<Task<std::expected<Json, ApplicationError>>()>;

// One analysis context to compute and store for a source.
struct ContextPublicationRequest {
    std::shared_ptr<SourceState> state;
    Uuid source_id;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    ContextComputation computation;
};

using ContextRequests = AsyncQueue<ContextPublicationRequest>;

// What a publisher keeps: its source's state and the way to have its analysis
// context published. Dropping the handle closes the source.
class SourceHandle {
  public:
    SourceHandle(std::shared_ptr<SourceState> state, std::shared_ptr<ContextRequests> requests,
                 Uuid source_id)
        : state_(std::move(state)), requests_(std::move(requests)), source_id_(source_id) {}
    SourceHandle(SourceHandle&&) = default;
    SourceHandle& operator=(SourceHandle&&) = default;
    ~SourceHandle();

    SourceState& state() const { return *state_; }
    const Uuid& source_id() const { return source_id_; }

    // Starts a new context publication for the native revision: advances the
    // generation (an older computation still running is then dropped) and
    // queues the computation; `busy` when 32 requests wait already.
    std::expected<void, ApplicationError> publish_context(std::uint64_t native_revision,
                                                          ContextComputation computation);

  private:
    std::shared_ptr<SourceState> state_;
    std::shared_ptr<ContextRequests> requests_;
    Uuid source_id_;
};

struct LiveSourceRegistration {
    SealedInputProducer producer;
    SourceHandle handle;
};

class TelemetrySources : public std::enable_shared_from_this<TelemetrySources> {
  public:
    // Starts both background tasks on the executor.
    static std::shared_ptr<TelemetrySources> create(
        asio::any_io_executor executor, std::shared_ptr<const Responsiveness> tracker,
        SteadyClock clock = [] { return std::chrono::steady_clock::now(); });

    // A loaded recording under its own id; its metadata must carry `revision`.
    std::expected<SourceHandle, ApplicationError> publish_recorded_source(
        const Uuid& source_id, Json metadata, std::shared_ptr<const CompletedRecording> recording);
    // A live outing under a fresh id, with the producer of its archive.
    std::expected<LiveSourceRegistration, ApplicationError> register_live_source(Json metadata);

    // {outings, scope, archive_bytes}; not gated by assistant access.
    Outcome list_published_sources();

    // `disabled` "Assistant access is disabled." while access is off.
    std::expected<void, ApplicationError> check_assistant_access() const;

    // The catalog capture without the gate.
    std::expected<CapturedSnapshot, ApplicationError> capture_snapshot(
        const Uuid& source_id, const std::optional<Uuid>& snapshot);
    std::expected<CapturedSnapshot, ApplicationError> capture_snapshot_gated(
        const Uuid& source_id, const std::optional<Uuid>& snapshot);

    // The `channel_catalog` read: gate, capture, then the snapshot's catalog.
    Outcome read_channel_catalog(const Uuid& source_id, const std::optional<Uuid>& snapshot);

    SourceCatalog& catalog() { return *catalog_; }
    std::shared_ptr<TransferBudget> archive_budget() const { return archive_budget_; }
    // Context requests being handled now.
    std::uint64_t active_context_publications() const { return active_publications_->load(); }

    // Closes the context channel; the task ends once the handles are gone.
    ~TelemetrySources();

  private:
    TelemetrySources() = default;

    asio::any_io_executor executor_;
    std::shared_ptr<const Responsiveness> tracker_;
    std::shared_ptr<SourceCatalog> catalog_;
    std::shared_ptr<TransferBudget> archive_budget_;
    std::shared_ptr<ContextRequests> context_requests_;
    std::shared_ptr<std::atomic<std::uint64_t>> active_publications_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// A loaded file captured once for its transfer record count and described by
// its metadata: its recorded header (with `stream`, which names the outing and
// lists its channels, and `revision`) and the published `channel_catalog`. The
// capture's own message is `unavailable`.
struct RecordedSourceParts {
    std::shared_ptr<const CompletedRecording> recording;
    Json metadata;
};
std::expected<RecordedSourceParts, ApplicationError> describe_loaded_recording(
    const Uuid& source_id, telemetry::TelemetryFile file);

// The answer of `channel_catalog` for a captured snapshot: its capture context
// followed by the members of the metadata's `channel_catalog` object.
Outcome channel_catalog_of_snapshot(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms);

}  // namespace kelvanor::application
