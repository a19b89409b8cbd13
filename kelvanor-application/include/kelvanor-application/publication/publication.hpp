#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/async_queue.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/encoded_size_probe.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Milliseconds since the Unix epoch on the wall clock, 0 before the epoch.
std::uint64_t unix_now_ms();

// When an area read the state it publishes (both clocks read together).
struct CaptureStamp {
    std::uint64_t captured_at_unix_ms = 0;
    MonotonicInstant captured_at;

    static CaptureStamp now();
};

// A native value kept beside a published document for its own area, which
// recovers its type by identity; others ignore it.
struct Payload {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> value;

    template <typename T>
    static Payload of(std::shared_ptr<const T> value) {
        return Payload{typeid(T), std::move(value)};
    }
    template <typename T>
    std::shared_ptr<const T> as() const {
        return type == typeid(T) ? std::static_pointer_cast<const T>(value) : nullptr;
    }
};

struct FreshnessEntry {
    bool json_fits = false;
    std::uint64_t json_bytes = 0;
    std::uint64_t captured_at_unix_ms = 0;
    MonotonicInstant captured_at;
    std::uint64_t published_at_unix_ms = 0;
    std::uint64_t publication_delay_ms = 0;
    // When the area was published in the snapshot, on the monotonic clock.
    MonotonicInstant published_at{};
};

// One immutable, coherent set of published documents.
struct PublishedSnapshot {
    Uuid snapshot_id;
    std::uint64_t revision = 0;
    std::uint64_t published_at_unix_ms = 0;
    std::map<std::string, std::shared_ptr<const Json>, std::less<>> documents;
    std::map<std::string, Payload, std::less<>> payloads;
    std::map<std::string, FreshnessEntry, std::less<>> freshness;
    MonotonicInstant published_at;

    // The named document, or JSON null when the snapshot has none.
    const Json& document(std::string_view name) const;
};

using SnapshotRef = std::shared_ptr<const PublishedSnapshot>;

struct PublicationState {
    SnapshotRef current;
    std::vector<SnapshotRef> retained;  // at most 7, newest first
};

// One change sent by a publishing area. A publish and a publish with payload
// are stamped when the task applies them; a plain publish removes the
// document's payload, the other two set it (a captured one without a
// payload removes it).
struct PublicationUpdate {
    enum class Kind { publish, publish_with_payload, publish_captured };
    Kind kind = Kind::publish;
    std::string name;
    Json document;
    std::optional<Payload> payload;
    CaptureStamp stamp;  // used by publish_captured only

    static PublicationUpdate publish(std::string name, Json document);
    static PublicationUpdate publish_with_payload(std::string name, Json document, Payload payload);
    static PublicationUpdate publish_captured(std::string name, CaptureStamp stamp, Json document,
                                              std::optional<Payload> payload);
};

inline constexpr std::size_t publication_queue_capacity = 128;
inline constexpr std::size_t retained_snapshot_limit = 7;
inline constexpr std::chrono::seconds snapshot_retention{30};
inline constexpr std::uint64_t document_size_limit = 8'388'608;

// Applies one update to the snapshot under construction (freshness, payload, document).
void apply_update(PublishedSnapshot& next, PublicationUpdate update);

// Resolves a snapshot id against one loaded state.
std::expected<SnapshotRef, ApplicationError> snapshot_for(const PublicationState& state,
                                                          const Uuid& snapshot_id,
                                                          bool allow_older);

// The document's compact JSON size as the state checks count it: (fits, 0)
// when there is no document, the freshness entry when there is one, "does not
// fit" for a document without an entry.
EncodedSize feature_json_size(const PublishedSnapshot& snapshot, std::string_view name);

// The publication of workspace metadata: one writer task, lock-free readers.
class Publication : public std::enable_shared_from_this<Publication> {
  public:
    // A publication at revision 0 with no documents. Start run() on the
    // application service's executor.
    static std::shared_ptr<Publication> create();

    // One atomic load; never blocks.
    std::shared_ptr<const PublicationState> load_current() const;

    // The bounded update queue (capacity 128); senders may be on any thread.
    AsyncQueue<PublicationUpdate>& updates() { return updates_; }
    // Ends the task once the queue is drained (all senders are gone).
    void close_updates() { updates_.close(); }

    Notifier& changed() { return changed_; }

    // The publication task: batches of up to 128 updates become one revision.
    Task<void> run();

    // A snapshot newer than after_revision, or none at the time-out. Time-outs
    // over 10 s are refused before any waiting.
    Task<std::expected<std::optional<SnapshotRef>, ApplicationError>> wait_for_change(
        std::uint64_t after_revision, std::chrono::nanoseconds timeout);

  private:
    Publication();
    void publish_batch(std::vector<PublicationUpdate> batch);
    void drop_expired_retained();
    std::atomic<std::shared_ptr<const PublicationState>> cell_;
    AsyncQueue<PublicationUpdate> updates_{publication_queue_capacity};
    Notifier changed_;
};

}  // namespace kelvanor::application
