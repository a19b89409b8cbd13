#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry {

struct EventIntervalNode;
using EventIntervalTree = std::shared_ptr<const EventIntervalNode>;

// One node of a persistent AVL tree of events ordered by (timestamp, id). Each
// node knows the largest end of its subtree, so overlap queries skip subtrees
// that end before the window. Nodes never change once built: an insertion
// rebuilds the path to the new leaf and shares every other node.
struct EventIntervalNode {
    EventHandle event;
    EventIntervalTree left;
    EventIntervalTree right;
    double max_end = 0.0;
    std::uint32_t height = 1;

    static EventIntervalTree make(EventHandle event, EventIntervalTree left,
                                  EventIntervalTree right);

    // The tree with the event added; the old tree is unchanged.
    static EventIntervalTree insert(const EventIntervalTree& root, EventHandle event);

    // Appends, in (timestamp, id) order, every event that overlaps the closed
    // window [start, end].
    static void collect_overlapping(const EventIntervalTree& root, double start, double end,
                                    std::vector<EventHandle>& output);
};

std::uint32_t tree_height(const EventIntervalTree& node);

// True when a sorts before b in the (timestamp, id) order of the tree.
bool event_key_less(const TelemetryEvent& a, const TelemetryEvent& b);

// Walks the events that overlap [start, end] one at a time, with an explicit
// stack, in (timestamp, id) order.
class EventOverlapWalk {
  public:
    EventOverlapWalk(EventIntervalTree root, double start, double end);

    // The next overlapping event, or null at the end.
    EventHandle next();

  private:
    void descend_left(EventIntervalTree node);

    std::vector<EventIntervalTree> stack_;
    double start_;
    double end_;
    bool done_ = false;
};

}  // namespace kelvanor::telemetry
