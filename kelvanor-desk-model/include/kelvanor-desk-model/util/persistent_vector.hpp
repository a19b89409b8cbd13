#pragma once
// A vector whose copies share structure: a balanced tree of fixed-size chunks whose nodes never
// change once built. Copying a vector is one reference count increment; an insertion rebuilds
// only the chunk it lands in and the path from the root to it, and shares every other chunk with
// the vector it came from. So a long list that is handed to another thread and then grown by a
// few items costs a few hundred copied items per insertion, not a copy of the whole list, and
// the old version stays valid for whoever still holds it.
//
// Indexed access and insertion take a logarithmic number of steps; iteration walks the chunks
// in order. Every node sits behind a shared pointer to const, so versions may be read from
// several threads at once.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace kelvanor::desk {

template <class T>
class PersistentVector {
    struct Node;
    using NodePtr = std::shared_ptr<const Node>;
    // A leaf holds items, an inner node children; `size` counts the items below.
    struct Node {
        std::size_t size = 0;
        std::vector<T> items{};
        std::vector<NodePtr> children{};
        bool leaf() const { return children.empty(); }
    };

  public:
    // Items per chunk and children per inner node: a touched path copies at most this many
    // items and pointers per level.
    static constexpr std::size_t chunk_capacity = 64;
    static constexpr std::size_t branch_capacity = 32;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return leaf_->items[at_]; }
        pointer operator->() const { return &leaf_->items[at_]; }
        const_iterator& operator++() {
            if (++at_ < leaf_->items.size())
                return *this;
            next_leaf();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.leaf_ == b.leaf_ && a.at_ == b.at_;
        }

      private:
        friend class PersistentVector;
        void descend_first(const Node* node) {
            while (!node->leaf()) {
                path_.push_back({node, 0});
                node = node->children.front().get();
            }
            leaf_ = node;
            at_ = 0;
        }
        void next_leaf() {
            leaf_ = nullptr;
            at_ = 0;
            while (!path_.empty()) {
                auto& [node, child] = path_.back();
                if (++child < node->children.size()) {
                    descend_first(node->children[child].get());
                    return;
                }
                path_.pop_back();
            }
        }
        // The inner nodes above the current leaf, with the child taken in each.
        std::vector<std::pair<const Node*, std::size_t>> path_{};
        const Node* leaf_ = nullptr;
        std::size_t at_ = 0;
    };

    PersistentVector() = default;
    // The items in their order, in full chunks.
    explicit PersistentVector(std::vector<T> items) : root_(build(std::move(items))) {}

    std::size_t size() const { return root_ ? root_->size : 0; }
    bool empty() const { return size() == 0; }

    // `index` < size().
    const T& operator[](std::size_t index) const {
        const Node* node = root_.get();
        while (!node->leaf()) {
            for (const NodePtr& child : node->children) {
                if (index < child->size) {
                    node = child.get();
                    break;
                }
                index -= child->size;
            }
        }
        return node->items[index];
    }

    const_iterator begin() const {
        const_iterator it;
        if (root_)
            it.descend_first(root_.get());
        return it;
    }
    const_iterator end() const { return {}; }

    // The first index whose item is not before `value`, for items sorted by `before`.
    template <class Before>
    std::size_t lower_bound(const T& value, Before before) const {
        std::size_t low = 0;
        std::size_t high = size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before((*this)[middle], value))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // `value` before the item at `index` (at the end when `index` is size()).
    void insert(std::size_t index, T value) {
        if (!root_) {
            root_ = leaf_of({std::move(value)});
            return;
        }
        Halves halves = insert_into(*root_, index, std::move(value));
        if (!halves.second)
            root_ = std::move(halves.first);
        else
            root_ = inner_of({std::move(halves.first), std::move(halves.second)});
    }

  private:
    // A rebuilt node, and the node split off after it when it grew past its capacity.
    using Halves = std::pair<NodePtr, NodePtr>;

    static NodePtr leaf_of(std::vector<T> items) {
        const std::size_t size = items.size();
        return std::make_shared<const Node>(Node{.size = size, .items = std::move(items)});
    }

    static NodePtr inner_of(std::vector<NodePtr> children) {
        std::size_t size = 0;
        for (const NodePtr& child : children)
            size += child->size;
        return std::make_shared<const Node>(Node{.size = size, .children = std::move(children)});
    }

    template <class Part, class Make>
    static Halves split_if_over(std::vector<Part> parts, std::size_t capacity, Make make) {
        if (parts.size() <= capacity)
            return {make(std::move(parts)), nullptr};
        const auto middle = parts.begin() + static_cast<std::ptrdiff_t>(parts.size() / 2);
        std::vector<Part> second(std::make_move_iterator(middle),
                                 std::make_move_iterator(parts.end()));
        parts.erase(middle, parts.end());
        return {make(std::move(parts)), make(std::move(second))};
    }

    static Halves insert_into(const Node& node, std::size_t index, T value) {
        if (node.leaf()) {
            std::vector<T> items;
            items.reserve(node.items.size() + 1);
            const auto at = node.items.begin() + static_cast<std::ptrdiff_t>(index);
            items.insert(items.end(), node.items.begin(), at);
            items.push_back(std::move(value));
            items.insert(items.end(), at, node.items.end());
            return split_if_over(std::move(items), chunk_capacity, leaf_of);
        }
        // An index past a child's last item goes into the next child, the end into the last.
        std::size_t child = 0;
        while (child + 1 < node.children.size() && index > node.children[child]->size) {
            index -= node.children[child]->size;
            ++child;
        }
        Halves below = insert_into(*node.children[child], index, std::move(value));
        std::vector<NodePtr> children = node.children;
        children[child] = std::move(below.first);
        if (below.second)
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(child) + 1,
                            std::move(below.second));
        return split_if_over(std::move(children), branch_capacity, inner_of);
    }

    // Full chunks, then full inner nodes level by level up to one root.
    static NodePtr build(std::vector<T> items) {
        if (items.empty())
            return nullptr;
        std::vector<NodePtr> level;
        for (std::size_t start = 0; start < items.size(); start += chunk_capacity) {
            const auto from = items.begin() + static_cast<std::ptrdiff_t>(start);
            const auto to = items.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(items.size(), start + chunk_capacity));
            level.push_back(leaf_of(
                std::vector<T>(std::make_move_iterator(from), std::make_move_iterator(to))));
        }
        while (level.size() > 1) {
            std::vector<NodePtr> above;
            for (std::size_t start = 0; start < level.size(); start += branch_capacity) {
                const auto from = level.begin() + static_cast<std::ptrdiff_t>(start);
                const auto to = level.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                    level.size(), start + branch_capacity));
                above.push_back(inner_of(std::vector<NodePtr>(from, to)));
            }
            level = std::move(above);
        }
        return level.front();
    }

    NodePtr root_{};
};

}  // namespace kelvanor::desk
