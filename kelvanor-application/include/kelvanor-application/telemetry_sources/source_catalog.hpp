#pragma once

// The register of loaded recorded and live outings that the assistant and the
// isolated analysis may read, and the short-lived snapshots captured from them.
// A snapshot fixes one accepted input boundary of a source together with the
// analysis context that belongs to it, so every query of one request and every
// page of a paginated read sees the same data.
//
// One mutex guards the catalog. The paths that serve callers only try it and
// refuse with `busy` instead of waiting; the publisher-side flags are atomics
// written without the lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/sealed_input/sealed_input.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application {

inline constexpr std::size_t catalog_source_limit = 16;
inline constexpr std::size_t catalog_snapshot_limit = 16;
// Entries and snapshots go once more than this many whole seconds have passed.
inline constexpr std::int64_t catalog_retention_whole_seconds = 29;
inline constexpr std::uint64_t snapshot_retention_ms = 30'000;
inline constexpr std::size_t source_metadata_limit = 131'072;
inline constexpr std::size_t source_context_limit = 6'291'456;

enum class SourceAvailability : std::uint8_t {
    ready = 0,
    configuration_pending = 1,
    replacement_failed = 2,
};

// Shared by the catalog entry and the publisher's handle; every field is
// written by the publisher on its own thread and read by the catalog.
struct SourceState {
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> published{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> complete{false};
    std::atomic<bool> disconnected{false};
    std::atomic<bool> context_failed{false};
    std::atomic<std::uint8_t> availability{0};

    void mark_published() { published.store(true); }
    void close() { closed.store(true); }
    void mark_complete() { complete.store(true); }
    void mark_disconnected() { disconnected.store(true); }
    void mark_configuration_pending() {
        availability.store(static_cast<std::uint8_t>(SourceAvailability::configuration_pending));
    }
    void mark_replacement_failed() {
        availability.store(static_cast<std::uint8_t>(SourceAvailability::replacement_failed));
    }
    SourceAvailability current_availability() const {
        return static_cast<SourceAvailability>(availability.load());
    }
};

// A loaded recording as the catalog holds it: the sealed file and the number
// of transfer records up to its terminal one (0 when it has none).
struct CompletedRecording {
    telemetry::TelemetryFile file;
    std::uint64_t terminal_ordinal = 0;
};

// An analysis context as stored; immutable once shared.
struct PublishedContext {
    Json document;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;  // the native revision the context describes
};

// One captured input boundary of a source; immutable, shared by the catalog
// and every request that uses it.
struct CatalogSnapshot {
    std::shared_ptr<const Json> metadata;
    BoundaryRef boundary;
    Uuid snapshot_id;
    std::shared_ptr<const PublishedContext> context;
    std::shared_ptr<const CompletedRecording> recording;  // set for recorded sources
};

using SnapshotHandle = std::shared_ptr<const CatalogSnapshot>;

struct CapturedSnapshot {
    SnapshotHandle snapshot;
    std::uint64_t reuse_age_ms = 0;  // 0 for a snapshot captured for this call
};

struct SourceEntry {
    std::shared_ptr<const CompletedRecording> recording;
    SealedInputReader sealed_input;
    std::shared_ptr<const PublishedContext> context;
    std::shared_ptr<const Json> metadata;
    std::shared_ptr<SourceState> state;
    std::chrono::steady_clock::time_point registered_at;
    // The view's members taken from the metadata, read once at publication:
    // id, name, origin, download, logical_session_id.
    Json fixed_view;
};

// What a new publication hands the catalog: the sealed input is made by the
// caller (completed for recordings, live otherwise).
struct SourcePublicationInput {
    Uuid source_id;
    Json metadata;
    std::shared_ptr<const CompletedRecording> recording;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// What the exact-boundary capture of a live source takes out of the catalog, so that the
// catalog may change while the capture goes on.
struct LiveSourceHold {
    SealedInputReader sealed_input;
    std::shared_ptr<const PublishedContext> context;
    std::shared_ptr<const Json> metadata;
    std::shared_ptr<SourceState> state;
};

class SourceCatalog {
  public:
    explicit SourceCatalog(SteadyClock clock = [] { return std::chrono::steady_clock::now(); })
        : clock_(std::move(clock)) {}

    // Registers a new entry or replaces the entry of the same id. A
    // replacement needs a newer `publication_generation` in the metadata; the
    // new state inherits `published` and the old one is closed. Recordings
    // need a terminal transfer record and a `revision` in their metadata.
    // Without a recording the caller passes the live sealed input it made.
    std::expected<std::shared_ptr<SourceState>, ApplicationError> publish(
        SourcePublicationInput input, std::optional<SealedInputReader> live_input);

    // A held snapshot by id with its age, or a new coherent capture of a
    // published entry (evicting the oldest when 16 are held).
    std::expected<CapturedSnapshot, ApplicationError> capture(const Uuid& source_id,
                                                              const std::optional<Uuid>& snapshot);

    // The holds of a live source whose published context is current and describes at most
    // `native_revision`, taken without waiting for the lock: `busy` while the lock is held or
    // the context is being published, `not_found` for a source gone, detached or closed,
    // `invalid_arguments` for a recording, `conflict` for a context of a later revision.
    std::expected<LiveSourceHold, ApplicationError> hold_live_source(const Uuid& source_id,
                                                                     std::uint64_t native_revision);

    // The published view of every published source in id order, or `busy`
    // when the lock is held.
    std::expected<std::vector<Json>, ApplicationError> published_views();

    // Stores a computed context when the entry still has that state, open and
    // of that generation; false when it was dropped. Waits for the lock: only
    // the context publication task calls it.
    bool store_context(const Uuid& source_id, const std::shared_ptr<SourceState>& state,
                       PublishedContext context);
    // The state of the entry of the id, waiting for the lock; none without one.
    std::shared_ptr<SourceState> state_of(const Uuid& source_id);

    // A prune pass that skips when the lock is held.
    void try_prune();

  private:
    void prune(std::chrono::steady_clock::time_point now);
    bool expired(std::chrono::steady_clock::time_point since,
                 std::chrono::steady_clock::time_point now) const;
    std::expected<CapturedSnapshot, ApplicationError> capture_new(
        const SourceEntry& entry, std::chrono::steady_clock::time_point now);
    void evict_oldest_snapshot();

    struct HeldSnapshot {
        SnapshotHandle snapshot;
        std::chrono::steady_clock::time_point captured_at;
    };
    SteadyClock clock_;
    std::mutex mutex_;
    std::map<Uuid, SourceEntry> sources_;
    std::map<Uuid, HeldSnapshot> snapshots_;
};

// The published view of one source: id, name, origin, download,
// logical_session_id, state, lap_metadata, input_boundary, native_revision,
// availability.
Json published_source_view(const SourceEntry& entry);

}  // namespace kelvanor::application
