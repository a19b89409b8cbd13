/*
 * Publishes named documents as a series of snapshots that are not changed once they are out.
 * Updates wait in updates_; run takes them in batches, and publish_batch copies the current
 * snapshot, applies the batch to the copy and stores a new PublicationState in cell_. Readers load
 * that state and can go on using the snapshot they hold. Replaced snapshots stay in retained,
 * newest first, until they expire or the limit pushes them out. Each batch also wakes the callers
 * of wait_for_change through changed_.
 */
#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::application {
namespace {

constexpr std::chrono::seconds longest_change_wait{10};

std::uint64_t whole_ms_between(MonotonicInstant from, MonotonicInstant to) {
    if (to <= from) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

std::uint64_t unix_now_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Pairs a wall clock reading, which goes out as a timestamp, with a steady one, from which ages
// and delays are computed.
CaptureStamp CaptureStamp::now() {
    return CaptureStamp{unix_now_ms(), std::chrono::steady_clock::now()};
}

// The reference points into the snapshot, so the snapshot must outlive its use. An unknown name
// gives a shared null document instead.
const Json& PublishedSnapshot::document(std::string_view name) const {
    static const Json null_document;
    const auto found = documents.find(name);
    return found == documents.end() ? null_document : *found->second;
}

PublicationUpdate PublicationUpdate::publish(std::string name, Json document) {
    PublicationUpdate update;
    update.kind = Kind::publish;
    update.name = std::move(name);
    update.document = std::move(document);
    return update;
}

PublicationUpdate PublicationUpdate::publish_with_payload(std::string name, Json document,
                                                          Payload payload) {
    PublicationUpdate update = publish(std::move(name), std::move(document));
    update.kind = Kind::publish_with_payload;
    update.payload = std::move(payload);
    return update;
}

PublicationUpdate PublicationUpdate::publish_captured(std::string name, CaptureStamp stamp,
                                                      Json document,
                                                      std::optional<Payload> payload) {
    PublicationUpdate update = publish(std::move(name), std::move(document));
    update.kind = Kind::publish_captured;
    update.stamp = stamp;
    update.payload = std::move(payload);
    return update;
}

// Replaces a document together with its freshness entry and payload, so the three stay in step. It
// changes next in place, so next must not be published yet.
void apply_update(PublishedSnapshot& next, PublicationUpdate update) {
    // Other kinds are stamped here, when applied, so their time in the queue does not show in
    // publication_delay_ms.
    const CaptureStamp stamp = update.kind == PublicationUpdate::Kind::publish_captured
                                   ? update.stamp
                                   : CaptureStamp::now();
    // Measured before the document is moved away below, and stored so that feature_json_size need
    // not encode it again.
    const EncodedSize size = measure_encoded_size(update.document, document_size_limit);
    const auto now = std::chrono::steady_clock::now();
    FreshnessEntry entry;
    entry.json_fits = size.fits;
    entry.json_bytes = size.length;
    entry.captured_at_unix_ms = stamp.captured_at_unix_ms;
    entry.captured_at = stamp.captured_at;
    entry.published_at_unix_ms = unix_now_ms();
    entry.publication_delay_ms = whole_ms_between(stamp.captured_at, now);
    entry.published_at = now;
    next.freshness.insert_or_assign(update.name, entry);
    // An update without a payload removes the one stored under its name, which would otherwise
    // stand beside a newer document.
    const bool keeps_payload = update.kind != PublicationUpdate::Kind::publish && update.payload;
    if (keeps_payload) {
        next.payloads.insert_or_assign(update.name, std::move(*update.payload));
    } else if (const auto found = next.payloads.find(update.name); found != next.payloads.end()) {
        next.payloads.erase(found);
    }
    next.documents.insert_or_assign(std::move(update.name),
                                    std::make_shared<const Json>(std::move(update.document)));
}

std::expected<SnapshotRef, ApplicationError> snapshot_for(const PublicationState& state,
                                                          const Uuid& snapshot_id,
                                                          bool allow_older) {
    // The current snapshot is served whatever its age; only retained ones expire.
    if (state.current->snapshot_id == snapshot_id) {
        return state.current;
    }
    if (!allow_older) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The requested snapshot is no longer current. Inspect again or explicitly allow an "
            "older snapshot."));
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto& snapshot : state.retained) {
        // The age is tested here too, since an expired entry can stay in the list until run next
        // rebuilds it.
        if (snapshot->snapshot_id == snapshot_id &&
            now - snapshot->published_at <= snapshot_retention) {
            return snapshot;
        }
    }
    return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable, "Snapshot expired or is unknown. Request current state."));
}

// A name with no document counts as fitting, with length 0. A document without a freshness entry
// counts as not fitting, like one over the size limit.
EncodedSize feature_json_size(const PublishedSnapshot& snapshot, std::string_view name) {
    if (!snapshot.documents.contains(name)) {
        return EncodedSize{true, 0};
    }
    const auto entry = snapshot.freshness.find(name);
    if (entry == snapshot.freshness.end()) {
        return EncodedSize{false, 0};
    }
    return EncodedSize{entry->second.json_fits, entry->second.json_bytes};
}

Publication::Publication() {
    auto initial = std::make_shared<PublishedSnapshot>();
    initial->snapshot_id = Uuid::random_v4();
    initial->published_at_unix_ms = unix_now_ms();
    initial->published_at = std::chrono::steady_clock::now();
    auto state = std::make_shared<PublicationState>();
    state->current = std::move(initial);
    cell_.store(std::move(state));
}

// The object must be owned by a shared_ptr, because run calls shared_from_this.
std::shared_ptr<Publication> Publication::create() {
    return std::shared_ptr<Publication>(new Publication());
}

std::shared_ptr<const PublicationState> Publication::load_current() const {
    return cell_.load(std::memory_order_acquire);
}

// The load and the later store are not one atomic step, so calls must not overlap with each other
// or with drop_expired_retained; run makes both from one loop. A batch of 5 updates raises the
// revision by 1, and the last update wins where a name repeats.
void Publication::publish_batch(std::vector<PublicationUpdate> batch) {
    const auto previous = load_current();
    auto next = std::make_shared<PublishedSnapshot>(*previous->current);
    for (auto& update : batch) {
        apply_update(*next, std::move(update));
    }
    next->revision = previous->current->revision + 1;
    next->snapshot_id = Uuid::random_v4();
    next->published_at_unix_ms = unix_now_ms();
    next->published_at = std::chrono::steady_clock::now();

    auto state = std::make_shared<PublicationState>();
    auto keep = [&](const SnapshotRef& snapshot) {
        if (state->retained.size() < retained_snapshot_limit &&
            next->published_at - snapshot->published_at <= snapshot_retention) {
            state->retained.push_back(snapshot);
        }
    };
    // The outgoing snapshot goes in first and the older ones follow in order. At the limit it is
    // therefore the oldest that are left out, and run can take back() as the first to expire.
    keep(previous->current);
    for (const auto& snapshot : previous->retained) {
        keep(snapshot);
    }
    state->current = std::move(next);
    cell_.store(std::move(state), std::memory_order_release);
    // Comes after the store, so that a woken waiter finds the new snapshot.
    changed_.notify_all();
}

// The current snapshot and its revision stay as they are, so waiters are not notified.
void Publication::drop_expired_retained() {
    const auto previous = load_current();
    const auto now = std::chrono::steady_clock::now();
    auto state = std::make_shared<PublicationState>();
    state->current = previous->current;
    for (const auto& snapshot : previous->retained) {
        // An entry whose age has reached 30 whole seconds is dropped.
        if (std::chrono::duration_cast<std::chrono::seconds>(now - snapshot->published_at) <
            snapshot_retention) {
            state->retained.push_back(snapshot);
        }
    }
    cell_.store(std::move(state), std::memory_order_release);
}

Task<void> Publication::run() {
    // Keeps the publication alive while its task runs.
    const auto self = shared_from_this();
    while (true) {
        const auto state = load_current();
        // Waking when the oldest retained snapshot expires lets it go even if nothing more is
        // published; with none retained there is no deadline.
        const MonotonicInstant deadline =
            state->retained.empty() ? MonotonicInstant::max()
                                    : state->retained.back()->published_at + snapshot_retention;
        auto popped = co_await updates_.pop(deadline);
        if (popped.item) {
            std::vector<PublicationUpdate> batch;
            batch.push_back(std::move(*popped.item));
            while (batch.size() < publication_queue_capacity) {
                auto more = updates_.try_pop();
                if (!more) {
                    break;
                }
                batch.push_back(std::move(*more));
            }
            publish_batch(std::move(batch));
            continue;
        }
        if (popped.closed) {
            co_return;
        }
        drop_expired_retained();
    }
}

Task<std::expected<std::optional<SnapshotRef>, ApplicationError>> Publication::wait_for_change(
    std::uint64_t after_revision, std::chrono::nanoseconds timeout) {
    using Result = std::expected<std::optional<SnapshotRef>, ApplicationError>;
    if (timeout > longest_change_wait) {
        co_return Result(std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Change waits are limited to 10 seconds.")));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Read before the snapshot: a publish landing between the load and the wait then makes
        // seen out of date, so the change is not slept through.
        const auto seen = changed_.generation();
        auto current = load_current()->current;
        // Tested before the deadline, so a timeout of zero still returns a change already there.
        // Running out of time gives an empty optional, not an error.
        if (current->revision > after_revision) {
            co_return Result(std::optional<SnapshotRef>(std::move(current)));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return Result(std::optional<SnapshotRef>());
        }
        co_await changed_.wait(seen, deadline);
    }
}

}  // namespace kelvanor::application
