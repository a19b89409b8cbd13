/*
 * Holds events in several structures at once: chunks in insertion order, an interval tree for time
 * queries, hash buckets for lookup by identity, and the set of event types. Copies share these
 * structures until one of them changes. A batch is built on a working copy that replaces the
 * object only when every event has been accepted, so a rejected batch leaves the object as it was.
 */
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "telemetry-lib/telemetry_files/shared_value.hpp"

namespace kelvanor::telemetry {
namespace {

std::size_t bucket_of(const std::string& id, std::size_t bucket_count) {
    return std::hash<std::string>{}(id) % bucket_count;
}

bool id_less(const EventHandle& event, const std::string& id) {
    return event->id < id;
}

// Visits left subtree, node, then right subtree with its own stack instead of recursion, so a deep
// tree does not use up the call stack.
void walk_in_order(const EventIntervalTree& node, std::vector<EventHandle>& output) {
    std::vector<const EventIntervalNode*> stack;
    const EventIntervalNode* current = node.get();
    while (current || !stack.empty()) {
        while (current) {
            stack.push_back(current);
            current = current->left.get();
        }
        current = stack.back();
        stack.pop_back();
        output.push_back(current->event);
        current = current->right.get();
    }
}

}  // namespace

TelemetryEvents::TelemetryEvents()
    : order_(share_value(Chunks{})),
      identities_(share_value(Buckets{})),
      types_(share_value(EventTypeSet{})) {}

std::expected<std::vector<EventHandle>, std::string> TelemetryEvents::insert(
    const TelemetryEvent& event) {
    return insert_many({event});
}

std::expected<std::vector<EventHandle>, std::string> TelemetryEvents::insert_many(
    const std::vector<TelemetryEvent>& events) {
    // Searching and adding on this copy makes the duplicate rule hold inside the batch too: a
    // second equal event is skipped, and one with the same id but other content rejects the whole
    // batch. Skipped events are missing from the returned list.
    TelemetryEvents working = *this;
    std::vector<EventHandle> added;
    for (const TelemetryEvent& event : events) {
        if (auto problem = event.validate()) {
            return std::unexpected(std::move(*problem));
        }
        if (EventHandle known = working.find(event.id)) {
            if (*known == event) {
                continue;
            }
            return std::unexpected("conflicting event identity " + event.id);
        }
        auto handle = std::make_shared<const TelemetryEvent>(event);
        working.add(handle);
        added.push_back(std::move(handle));
    }
    // A batch counts once however many events it adds, and not at all when it adds none. At its
    // maximum the counter stays there instead of wrapping to 0.
    if (!added.empty() && working.change_counter_ != std::numeric_limits<std::uint64_t>::max()) {
        ++working.change_counter_;
    }
    *this = std::move(working);
    return added;
}

void TelemetryEvents::add(EventHandle event) {
    // Testing first avoids copying a shared set just to insert a type it already has.
    if (!types_->contains(event->event_type)) {
        make_unique_value(types_).insert(event->event_type);
    }
    tree_ = EventIntervalNode::insert(tree_, event);
    add_identity(event);
    // The handle is moved away here, so the steps that still need the event must come before.
    append_in_order(std::move(event));
    ++count_;
}

// Structures still shared with another copy are copied before the change
// (only the touched chunk or bucket); within one batch they are then owned and
// changed in place.
void TelemetryEvents::append_in_order(EventHandle event) {
    Chunks& chunks = make_unique_value(order_);
    // A new chunk starts only when the last one is full, so all chunks before the last hold
    // chunk_size events. page() relies on this when it finds an event by division and remainder.
    if (chunks.empty() || chunks.back()->size() == chunk_size) {
        Chunk chunk;
        chunk.reserve(chunk_size);
        chunk.push_back(std::move(event));
        chunks.push_back(share_value(std::move(chunk)));
    } else {
        make_unique_value(chunks.back()).push_back(std::move(event));
    }
}

void TelemetryEvents::add_identity(EventHandle event) {
    Buckets& buckets = make_unique_value(identities_);
    Bucket& bucket = make_unique_value(buckets[bucket_of(event->id, bucket_count)]);
    // Keeps the bucket sorted by id, which the binary search in find() needs.
    auto place = std::lower_bound(bucket.begin(), bucket.end(), event->id, id_less);
    bucket.insert(place, std::move(event));
}

EventHandle TelemetryEvents::find(const std::string& id) const {
    const auto& bucket = (*identities_)[bucket_of(id, bucket_count)];
    // A bucket slot can be null, which means that no event with this id is stored.
    if (!bucket) {
        return nullptr;
    }
    auto place = std::lower_bound(bucket->begin(), bucket->end(), id, id_less);
    if (place != bucket->end() && (*place)->id == id) {
        return *place;
    }
    return nullptr;
}

std::vector<EventHandle> TelemetryEvents::events_in(double start, double end) const {
    std::vector<EventHandle> result;
    // The comparison is also false for a NaN bound, so that gives an empty result just as a
    // reversed range does.
    if (start <= end && count_ > 0) {
        EventIntervalNode::collect_overlapping(tree_, start, end, result);
    }
    return result;
}

EventOverlapWalk TelemetryEvents::overlapping(double start, double end) const {
    return EventOverlapWalk(start <= end ? tree_ : nullptr, start, end);
}

std::vector<EventHandle> TelemetryEvents::by_time() const {
    std::vector<EventHandle> result;
    result.reserve(count_);
    walk_in_order(tree_, result);
    return result;
}

std::vector<EventHandle> TelemetryEvents::page(std::uint64_t offset, std::uint64_t limit) const {
    std::vector<EventHandle> result;
    if (offset >= count_) {
        return result;
    }
    // With 10 events, offset 8 and limit 5 give positions 8 and 9. If offset + limit would
    // overflow, the sum is taken as the largest value and then cut to count_.
    const std::uint64_t end =
        std::min<std::uint64_t>(count_, limit > std::numeric_limits<std::uint64_t>::max() - offset
                                            ? std::numeric_limits<std::uint64_t>::max()
                                            : offset + limit);
    result.reserve(end - offset);
    for (std::uint64_t i = offset; i < end; ++i) {
        result.push_back((*(*order_)[i / chunk_size])[i % chunk_size]);
    }
    return result;
}

}  // namespace kelvanor::telemetry
