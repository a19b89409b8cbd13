/*
 * Keeps events in a balanced search tree ordered by start time and id, where nodes also hold the
 * largest end time of their subtree, so that overlap queries can skip whole branches. Inserting
 * builds new nodes along the path through EventIntervalNode::make and shares the untouched
 * subtrees, so an older root still describes the older set. Queries run through EventOverlapWalk,
 * which yields matches one at a time in key order from an explicit stack.
 */
#include "telemetry-lib/telemetry_files/event_interval_tree.hpp"

#include <algorithm>
#include <limits>

namespace kelvanor::telemetry {
namespace {

double subtree_max_end(const EventIntervalTree& node) {
    // Minus infinity is neutral in the maximum taken by make.
    return node ? node->max_end : -std::numeric_limits<double>::infinity();
}

// Needs a right child. The old root is rebuilt first, because the new root's height and largest
// end are computed from it.
EventIntervalTree rotate_left(const EventIntervalTree& node) {
    const EventIntervalTree& right = node->right;
    auto lowered = EventIntervalNode::make(node->event, node->left, right->left);
    return EventIntervalNode::make(right->event, std::move(lowered), right->right);
}

EventIntervalTree rotate_right(const EventIntervalTree& node) {
    const EventIntervalTree& left = node->left;
    auto lowered = EventIntervalNode::make(node->event, left->right, node->right);
    return EventIntervalNode::make(left->event, left->left, std::move(lowered));
}

// The heights are cast to signed numbers because the difference may be negative. If the heavy
// child leans the other way, it is rotated first; a single rotation would merely move the excess
// height to the other side.
EventIntervalTree rebalance(EventIntervalTree node) {
    const auto balance = static_cast<std::int64_t>(tree_height(node->left)) -
                         static_cast<std::int64_t>(tree_height(node->right));
    if (balance > 1) {
        EventIntervalTree left = node->left;
        if (tree_height(left->left) < tree_height(left->right)) {
            left = rotate_left(left);
        }
        return rotate_right(EventIntervalNode::make(node->event, std::move(left), node->right));
    }
    if (balance < -1) {
        EventIntervalTree right = node->right;
        if (tree_height(right->right) < tree_height(right->left)) {
            right = rotate_right(right);
        }
        return rotate_left(EventIntervalNode::make(node->event, node->left, std::move(right)));
    }
    return node;
}

}  // namespace

std::uint32_t tree_height(const EventIntervalTree& node) {
    return node ? node->height : 0;
}

// The id settles ties, so events starting together still have a definite order.
bool event_key_less(const TelemetryEvent& a, const TelemetryEvent& b) {
    if (a.timestamp != b.timestamp) {
        return a.timestamp < b.timestamp;
    }
    // std::string compares bytes as unsigned characters, then by length.
    return a.id < b.id;
}

EventIntervalTree EventIntervalNode::make(EventHandle event, EventIntervalTree left,
                                          EventIntervalTree right) {
    auto node = std::make_shared<EventIntervalNode>();
    // The summary fields must be computed before the moves below empty the handles.
    node->max_end =
        std::max({event->effective_end(), subtree_max_end(left), subtree_max_end(right)});
    node->height = 1 + std::max(tree_height(left), tree_height(right));
    node->event = std::move(event);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// Rebalancing happens on the way back up, at each node of the path. An event with a key equal to
// one already present goes to the right; nothing is replaced here.
EventIntervalTree EventIntervalNode::insert(const EventIntervalTree& root, EventHandle event) {
    if (!root) {
        return make(std::move(event), nullptr, nullptr);
    }
    if (event_key_less(*event, *root->event)) {
        return rebalance(make(root->event, insert(root->left, std::move(event)), root->right));
    }
    return rebalance(make(root->event, root->left, insert(root->right, std::move(event))));
}

void EventIntervalNode::collect_overlapping(const EventIntervalTree& root, double start, double end,
                                            std::vector<EventHandle>& output) {
    EventOverlapWalk walk(root, start, end);
    while (EventHandle event = walk.next()) {
        output.push_back(std::move(event));
    }
}

EventOverlapWalk::EventOverlapWalk(EventIntervalTree root, double start, double end)
    : start_(start), end_(end) {
    descend_left(std::move(root));
}

void EventOverlapWalk::descend_left(EventIntervalTree node) {
    // Subtrees whose largest end lies before the window hold nothing for it.
    while (node && !(start_ > node->max_end)) {
        EventIntervalTree left = node->left;
        stack_.push_back(std::move(node));
        node = std::move(left);
    }
}

// The right subtree is stacked before the node's own event is returned, so the next call resumes
// in key order. Both window edges are inclusive. For the window 5 to 8 and events 1-6, 2-3 and
// 9-10, the first is returned, the second is passed over and the third ends the walk.
EventHandle EventOverlapWalk::next() {
    while (!done_ && !stack_.empty()) {
        EventIntervalTree node = std::move(stack_.back());
        stack_.pop_back();
        if (end_ < node->event->timestamp) {
            // Every later key starts even later.
            done_ = true;
            stack_.clear();
            break;
        }
        descend_left(node->right);
        if (start_ <= node->event->effective_end()) {
            return node->event;
        }
    }
    return nullptr;
}

}  // namespace kelvanor::telemetry
