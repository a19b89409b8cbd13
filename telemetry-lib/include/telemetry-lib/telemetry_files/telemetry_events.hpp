#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/event_interval_tree.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry {

using EventTypeSet = std::set<std::string>;

// The events of one telemetry file: unique by identity, listed in insertion
// order or in (timestamp, id) order, with the set of types present and fast
// window queries. A persistent value: copies are cheap and share structure, and
// changing one copy never changes another. Events are never edited or removed.
class TelemetryEvents {
  public:
    TelemetryEvents();

    // Adds the events in order and returns those actually added. An event equal
    // to one already held is skipped; a different event with a known identity,
    // or an invalid event, fails the whole batch and changes nothing.
    std::expected<std::vector<EventHandle>, std::string> insert_many(
        const std::vector<TelemetryEvent>& events);
    std::expected<std::vector<EventHandle>, std::string> insert(const TelemetryEvent& event);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Grows by one with every insert call that added at least one event.
    std::uint64_t change_counter() const { return change_counter_; }

    EventHandle find(const std::string& id) const;

    // The events overlapping the closed window [start, end] in (timestamp, id)
    // order; empty when start > end.
    std::vector<EventHandle> events_in(double start, double end) const;
    // The same events produced one at a time.
    EventOverlapWalk overlapping(double start, double end) const;
    // Every event in (timestamp, id) order.
    std::vector<EventHandle> by_time() const;
    // Events at insertion positions [offset, offset + limit), clamped to the end.
    std::vector<EventHandle> page(std::uint64_t offset, std::uint64_t limit) const;

    std::shared_ptr<const EventTypeSet> event_types() const { return types_; }

  private:
    // Insertion order is kept in fixed-size chunks so that a copy shares all
    // full chunks and an append copies only the last one.
    static constexpr std::size_t chunk_size = 64;
    using Chunk = std::vector<EventHandle>;
    using Chunks = std::vector<std::shared_ptr<const Chunk>>;

    // Identities are hashed into a fixed number of buckets, each a sorted list
    // shared until an insertion into it.
    static constexpr std::size_t bucket_count = 256;
    using Bucket = std::vector<EventHandle>;
    using Buckets = std::array<std::shared_ptr<const Bucket>, bucket_count>;

    void add(EventHandle event);
    void append_in_order(EventHandle event);
    void add_identity(EventHandle event);

    std::shared_ptr<const Chunks> order_;
    std::shared_ptr<const Buckets> identities_;
    std::shared_ptr<const EventTypeSet> types_;
    EventIntervalTree tree_;
    std::size_t count_ = 0;
    std::uint64_t change_counter_ = 0;
};

}  // namespace kelvanor::telemetry
