/*
 * Publishes recorded and live telemetry sources to a catalog and answers queries about them.
 * TelemetrySources::create starts two background tasks: one handles queued context requests one at
 * a time, the other prunes the catalog periodically. Publishing a source yields a SourceHandle,
 * whose publish_context numbers a computation and queues it; the task runs it, adds the track
 * provenance and offers the document to the catalog. Both tasks hold the catalog weakly and so do
 * not keep it alive while idle, and destroying TelemetrySources closes the queue.
 */
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "kelvanor-application/telemetry_sources/capture_context.hpp"
#include "telemetry-lib/recorded/recorded_channel_catalog.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "track_provenance.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* context_queue_full = "The source context publication queue is full.";
constexpr const char* catalog_missing =
    "Channel metadata has not been published for this source. Use the channels analysis query.";
constexpr const char* catalog_invalid = "The published channel catalog is invalid.";
constexpr std::size_t published_channel_limit = 512;

// Raised for the handling of one context request, whatever its outcome.
class ActivityScope {
  public:
    explicit ActivityScope(std::shared_ptr<std::atomic<std::uint64_t>> counter)
        : counter_(std::move(counter)) {
        counter_->fetch_add(1);
    }
    ~ActivityScope() { counter_->fetch_sub(1); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
};

// Compares state objects rather than ids: a request is outdated when its id is gone from the
// catalog or now leads to another state object, when the state is closed, or when a later request
// has raised the generation.
bool still_current(const std::shared_ptr<SourceState>& now,
                   const ContextPublicationRequest& request) {
    return now && now == request.state && !now->closed.load() &&
           now->generation.load() == request.generation;
}

// Runs the computation as a task of its own so a slow or failing one holds
// neither the catalog nor the channel longer than it takes.
Task<std::expected<Json, ApplicationError>> compute_apart(ContextComputation computation) {
    // The computation is a by-value parameter and so lives in this coroutine's frame until the
    // spawned task is done. A coroutine made from a lambda reads its captures from the closure,
    // which must therefore outlive it.
    auto executor = co_await asio::this_coro::executor;
    // as_tuple delivers an exception as a value instead of rethrowing it here, so a throwing
    // computation cannot end the publication loop.
    auto [failure, result] = co_await asio::co_spawn(
        executor, computation(), asio::experimental::as_tuple(asio::use_awaitable));
    // Set only if the computation threw; an error it returned in the ordinary way passes through
    // below unchanged.
    if (failure) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::internal, "The context computation failed."));
    }
    co_return result;
}

// Adds the track provenance and checks the encoded size; the document or none.
std::optional<Json> completed_context(const Uuid& source_id, Json document) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    // A copy, because the document gets a new member below. A missing track is treated like a null
    // one, which yields two null identities rather than a failure.
    const Json track = document.contains("track") ? document["track"] : Json(nullptr);
    auto provenance = track_provenance_identities(source_id, track);
    if (!provenance) {
        return std::nullopt;
    }
    document["track_provenance"] = to_json(*provenance);
    // Checked after the provenance is added, so that the limit covers the document as it will be
    // stored.
    if (!encode_result_within_limit(document, source_context_limit)) {
        return std::nullopt;
    }
    return document;
}

Task<void> handle_context_request(std::weak_ptr<SourceCatalog> weak_catalog,
                                  ContextPublicationRequest request) {
    // A request that was overtaken while it waited in the queue is dropped before its computation
    // is started.
    auto catalog = weak_catalog.lock();
    if (!catalog || !still_current(catalog->state_of(request.source_id), request)) {
        co_return;
    }
    catalog.reset();  // not held while the computation runs
    auto computed = co_await compute_apart(request.computation);
    if (!computed) {
        // publish_context returned long ago and nobody awaits this result, so the failure is
        // recorded on the source's state.
        request.state->context_failed.store(true);
        co_return;
    }
    auto document = completed_context(request.source_id, std::move(*computed));
    if (!document) {
        request.state->context_failed.store(true);
        co_return;
    }
    // The catalog may have gone away during the computation, hence the second lock. The state and
    // generation go along so that the catalog can recognise an outdated request.
    catalog = weak_catalog.lock();
    if (catalog) {
        // A request overtaken meanwhile is dropped without a word.
        (void)catalog->store_context(request.source_id, request.state,
                                     PublishedContext{.document = std::move(*document),
                                                      .generation = request.generation,
                                                      .revision = request.revision});
    }
}

Task<void> run_context_publication(std::weak_ptr<SourceCatalog> catalog,
                                   std::shared_ptr<ContextRequests> requests,
                                   std::shared_ptr<std::atomic<std::uint64_t>> activity) {
    while (true) {
        // Waits without a practical deadline; closing the queue is what ends this loop.
        auto popped = co_await requests->pop(std::chrono::steady_clock::time_point::max());
        if (popped.closed) {
            co_return;
        }
        // A pop without an item on an open queue is not the end, so the loop waits again.
        if (!popped.item) {
            continue;
        }
        // Made after the pop, so that waiting does not count as activity. The count drops at the
        // end of the iteration, also if the handling throws.
        ActivityScope active(activity);
        co_await handle_context_request(catalog, std::move(*popped.item));
    }
}

Task<void> run_catalog_prune(std::weak_ptr<SourceCatalog> weak_catalog) {
    while (co_await sleep_for(catalog_prune_period)) {
        // Locked anew in each round and released before the next sleep, so the catalog is not kept
        // alive between rounds. Once it is gone, the task ends at its next wake-up.
        auto catalog = weak_catalog.lock();
        if (!catalog) {
            co_return;
        }
        catalog->try_prune();
    }
}

}  // namespace

// Destroying the handle closes its source. A handle without a state has nothing to close.
SourceHandle::~SourceHandle() {
    if (state_) {
        state_->close();
    }
}

std::expected<void, ApplicationError> SourceHandle::publish_context(
    std::uint64_t native_revision, ContextComputation computation) {
    // fetch_add returns the old value, so adding 1 gives this request its own number: with the
    // generation at 4, the request carries 5 and the state now reads 5. A request numbered 4 that
    // is still queued then fails still_current and is skipped.
    ContextPublicationRequest request{.state = state_,
                                      .source_id = source_id_,
                                      .generation = state_->generation.fetch_add(1) + 1,
                                      .revision = native_revision,
                                      .computation = std::move(computation)};
    if (requests_->try_push(request) != PushResult::pushed) {
        return std::unexpected(
            ApplicationError::retry_later(ErrorCode::busy, context_queue_full, ipc_retry_after_ms));
    }
    return {};
}

std::shared_ptr<TelemetrySources> TelemetrySources::create(
    asio::any_io_executor executor, std::shared_ptr<const Responsiveness> tracker,
    SteadyClock clock) {
    std::shared_ptr<TelemetrySources> sources(new TelemetrySources());
    sources->executor_ = executor;
    sources->tracker_ = std::move(tracker);
    sources->catalog_ = std::make_shared<SourceCatalog>(std::move(clock));
    sources->archive_budget_ = std::make_shared<TransferBudget>();
    sources->context_requests_ = std::make_shared<ContextRequests>(context_request_capacity);
    // The loop shares ownership of the queue and the activity counter, so both stay valid until it
    // has seen the close, even after this object is destroyed. The catalog is passed on as a weak
    // pointer.
    asio::co_spawn(executor,
                   run_context_publication(sources->catalog_, sources->context_requests_,
                                           sources->active_publications_),
                   asio::detached);
    asio::co_spawn(executor, run_catalog_prune(sources->catalog_), asio::detached);
    return sources;
}

// Wakes the publication loop and lets it finish; the prune task needs no signal, since it notices
// that the catalog is gone.
TelemetrySources::~TelemetrySources() {
    if (context_requests_) {
        context_requests_->close();
    }
}

std::expected<SourceHandle, ApplicationError> TelemetrySources::publish_recorded_source(
    const Uuid& source_id, Json metadata, std::shared_ptr<const CompletedRecording> recording) {
    // The caller chooses the id here, and no live reader is passed, unlike for a live source.
    auto state = catalog_->publish(
        SourcePublicationInput{source_id, std::move(metadata), std::move(recording)}, std::nullopt);
    if (!state) {
        return std::unexpected(state.error());
    }
    return SourceHandle(std::move(*state), context_requests_, source_id);
}

std::expected<LiveSourceRegistration, ApplicationError> TelemetrySources::register_live_source(
    Json metadata) {
    const Uuid source_id = Uuid::random_v4();
    // Splits the live source into three ends: the reader goes to the catalog, the publisher runs
    // as a task and the producer goes to the caller. The budget is shared by the live sources, and
    // its use is reported as archive_bytes.
    LiveSealedInput live = create_live(source_id, archive_budget_);
    auto state = catalog_->publish(SourcePublicationInput{source_id, std::move(metadata), nullptr},
                                   std::move(live.reader));
    if (!state) {
        return std::unexpected(state.error());
    }
    // Started after the catalog lock is released, on the catalog's runtime.
    asio::co_spawn(executor_, std::move(live.publisher), asio::detached);
    return LiveSourceRegistration{std::move(live.producer),
                                  SourceHandle(std::move(*state), context_requests_, source_id)};
}

// Without any source the answer is still an object, with an empty outings array. The byte count is
// read after the views, so the two need not belong to the same instant.
Outcome TelemetrySources::list_published_sources() {
    auto views = catalog_->published_views();
    if (!views) {
        return std::unexpected(views.error());
    }
    Json outings = Json::array();
    for (Json& view : *views) {
        outings.push_back(std::move(view));
    }
    Json list = Json::object();
    list["outings"] = std::move(outings);
    list["scope"] = "published_loaded_sources";
    list["archive_bytes"] = archive_budget_->used.load();
    return list;
}

std::expected<void, ApplicationError> TelemetrySources::check_assistant_access() const {
    // Without a tracker access counts as disabled, not as granted.
    if (!tracker_ || !tracker_->assistant_access_enabled.load()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::disabled, assistant_access_disabled));
    }
    return {};
}

std::expected<CapturedSnapshot, ApplicationError> TelemetrySources::capture_snapshot(
    const Uuid& source_id, const std::optional<Uuid>& snapshot) {
    return catalog_->capture(source_id, snapshot);
}

// The same capture as capture_snapshot, but refused while assistant access is off. The gate comes
// first, so a refused caller learns nothing about whether the source exists.
std::expected<CapturedSnapshot, ApplicationError> TelemetrySources::capture_snapshot_gated(
    const Uuid& source_id, const std::optional<Uuid>& snapshot) {
    if (auto gate = check_assistant_access(); !gate) {
        return std::unexpected(gate.error());
    }
    return catalog_->capture(source_id, snapshot);
}

Outcome TelemetrySources::read_channel_catalog(const Uuid& source_id,
                                               const std::optional<Uuid>& snapshot) {
    auto captured = capture_snapshot_gated(source_id, snapshot);
    if (!captured) {
        return std::unexpected(captured.error());
    }
    return channel_catalog_of_snapshot(*captured->snapshot, captured->reuse_age_ms);
}

std::expected<RecordedSourceParts, ApplicationError> describe_loaded_recording(
    const Uuid& source_id, telemetry::TelemetryFile file) {
    // The snapshot reads the file's storage, so the file is moved into the recording only
    // afterwards.
    auto captured = telemetry::RecordedSnapshot::capture(file.storage(), source_id.bytes);
    if (!captured) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, captured.error()));
    }
    const telemetry::RecordedHeader& header = captured->header();
    // The recorded header itself: its `stream` names the outing in the published list and lists
    // the channels it records, math channels among them.
    Json metadata = captured->header_json();
    // Stored under the key that channel_catalog_of_snapshot looks up; metadata published without
    // it makes that query answer unavailable.
    metadata["channel_catalog"] = telemetry::recorded_channel_catalog(header.stream, &header);
    auto recording = std::make_shared<const CompletedRecording>(
        CompletedRecording{std::move(file), captured->record_count()});
    return RecordedSourceParts{std::move(recording), std::move(metadata)};
}

Outcome channel_catalog_of_snapshot(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms) {
    const Json& metadata = *snapshot.metadata;
    if (!metadata.is_object() || !metadata.contains("channel_catalog") ||
        !metadata["channel_catalog"].is_object()) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, catalog_missing));
    }
    const Json& catalog = metadata["channel_catalog"];
    // Exactly 512 channels are accepted, 513 make the whole catalog invalid; the list is not cut
    // short.
    if (!catalog.contains("channels") || !catalog["channels"].is_array() ||
        catalog["channels"].size() > published_channel_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, catalog_invalid));
    }
    // Every channel gets an identifier from the source and its name, so the same
    // channel keeps its id across reads and equal names of two sources differ.
    Json channels = Json::array();
    for (const Json& element : catalog["channels"]) {
        // An element that is no object, or has no name, goes to the codec as null. One name that
        // the codec rejects fails the whole query instead of dropping that channel.
        Json name = element.is_object() ? element.value("name", Json()) : Json();
        auto read = read_value<Record<records::telemetry::ChannelName>>(std::move(name));
        if (!read) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, read.error()));
        }
        // The digest is taken over the name as the codec writes it back, not over the published
        // JSON, so changing that encoding would change the channel ids.
        const Json identity = write_value<Record<records::telemetry::ChannelName>>(*read);
        Json channel = element;
        // Replaces an id the element may already carry. Within one source, channels with equal
        // names get equal ids.
        channel["id"] =
            identity_digest(snapshot.boundary->source_id, "channel", identity.dump()).to_string();
        channels.push_back(std::move(channel));
    }
    // The catalog's members first; the provenance replaces any of the same name.
    Json answer = catalog;
    Json provenance = capture_context(snapshot, reuse_age_ms);
    for (auto& [key, value] : provenance.items()) {
        answer[key] = std::move(value);
    }
    // Set last, so the list with ids wins over both the copied catalog's own list and a provenance
    // member of that name.
    answer["channels"] = std::move(channels);
    return answer;
}

}  // namespace kelvanor::application
