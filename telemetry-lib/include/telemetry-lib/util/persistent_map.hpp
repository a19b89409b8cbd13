#pragma once

// An ordered map whose copies share structure: a persistent AVL tree. Nodes
// never change once built; a change rebuilds only the path from the root to
// the changed key and shares every other node with the map it came from.
// Copying a map is one reference count increment and never copies an entry,
// so a value that keeps many versions of a map (a checkpoint per gap, a copy
// handed to a reader) costs a logarithmic number of nodes per change.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace kelvanor::telemetry {

template <typename K, typename V, typename Less = std::less<K>>
class PersistentMap {
  public:
    using value_type = std::pair<const K, V>;

  private:
    struct Node;
    using Tree = std::shared_ptr<const Node>;
    using Entry = std::shared_ptr<const value_type>;
    // Entries sit behind a pointer of their own, so that rebuilding a path
    // copies no key or value.
    struct Node {
        Entry entry;
        Tree left;
        Tree right;
        std::uint8_t height = 1;
    };

  public:
    // In key order. Valid while the map it came from is unchanged (a copy of
    // the map keeps the nodes alive).
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PersistentMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return *path_.back()->entry; }
        pointer operator->() const { return path_.back()->entry.get(); }
        const_iterator& operator++() {
            const Node* done = path_.back();
            path_.pop_back();
            descend_left(done->right.get());
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.current() == b.current();
        }

      private:
        friend class PersistentMap;
        const Node* current() const { return path_.empty() ? nullptr : path_.back(); }
        void descend_left(const Node* node) {
            for (; node != nullptr; node = node->left.get()) {
                path_.push_back(node);
            }
        }
        // The current node on top, under it the ancestors still to visit.
        std::vector<const Node*> path_;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The value under `key`, or null.
    const V* find(const K& key) const {
        const Node* node = root_.get();
        while (node != nullptr) {
            if (less_(key, node->entry->first)) {
                node = node->left.get();
            } else if (less_(node->entry->first, key)) {
                node = node->right.get();
            } else {
                return &node->entry->second;
            }
        }
        return nullptr;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }

    const_iterator begin() const {
        const_iterator it;
        it.descend_left(root_.get());
        return it;
    }
    const_iterator end() const { return {}; }
    // The first entry whose key is not below `key`; above it.
    const_iterator lower_bound(const K& key) const {
        return bound([&](const K& at) { return !less_(at, key); });
    }
    const_iterator upper_bound(const K& key) const {
        return bound([&](const K& at) { return less_(key, at); });
    }

    void insert_or_assign(K key, V value) {
        bool added = false;
        root_ = insert(root_, std::make_shared<const value_type>(std::move(key), std::move(value)),
                       added);
        size_ += added ? 1 : 0;
    }
    // Whether an entry was removed.
    bool erase(const K& key) {
        if (!contains(key)) {
            return false;  // nothing to rebuild
        }
        root_ = remove(root_, key);
        --size_;
        return true;
    }

    // The height of the tree; an empty map has 0.
    std::size_t height() const { return height_of(root_); }

  private:
    // Descends to the first key that satisfies `at_or_after`, keeping the
    // ancestors whose left subtree holds it.
    template <typename Predicate>
    const_iterator bound(Predicate at_or_after) const {
        const_iterator it;
        const Node* node = root_.get();
        while (node != nullptr) {
            if (at_or_after(node->entry->first)) {
                it.path_.push_back(node);
                node = node->left.get();
            } else {
                node = node->right.get();
            }
        }
        return it;
    }

    static std::uint8_t height_of(const Tree& node) { return node ? node->height : 0; }

    static Tree make(Entry entry, Tree left, Tree right) {
        const std::uint8_t height = 1 + std::max(height_of(left), height_of(right));
        return std::make_shared<const Node>(
            Node{std::move(entry), std::move(left), std::move(right), height});
    }

    // A node over two subtrees whose heights differ by at most two, rotated
    // back into balance.
    static Tree balanced(Entry entry, Tree left, Tree right) {
        const int lean = int(height_of(left)) - int(height_of(right));
        if (lean > 1) {
            if (height_of(left->left) >= height_of(left->right)) {
                return make(left->entry, left->left,
                            make(std::move(entry), left->right, std::move(right)));
            }
            const Node& pivot = *left->right;
            return make(pivot.entry, make(left->entry, left->left, pivot.left),
                        make(std::move(entry), pivot.right, std::move(right)));
        }
        if (lean < -1) {
            if (height_of(right->right) >= height_of(right->left)) {
                return make(right->entry, make(std::move(entry), std::move(left), right->left),
                            right->right);
            }
            const Node& pivot = *right->left;
            return make(pivot.entry, make(std::move(entry), std::move(left), pivot.left),
                        make(right->entry, pivot.right, right->right));
        }
        return make(std::move(entry), std::move(left), std::move(right));
    }

    Tree insert(const Tree& node, Entry entry, bool& added) const {
        if (!node) {
            added = true;
            return make(std::move(entry), nullptr, nullptr);
        }
        if (less_(entry->first, node->entry->first)) {
            return balanced(node->entry, insert(node->left, std::move(entry), added), node->right);
        }
        if (less_(node->entry->first, entry->first)) {
            return balanced(node->entry, node->left, insert(node->right, std::move(entry), added));
        }
        return make(std::move(entry), node->left, node->right);
    }

    // `key` is in the subtree.
    Tree remove(const Tree& node, const K& key) const {
        if (less_(key, node->entry->first)) {
            return balanced(node->entry, remove(node->left, key), node->right);
        }
        if (less_(node->entry->first, key)) {
            return balanced(node->entry, node->left, remove(node->right, key));
        }
        if (!node->left) {
            return node->right;
        }
        if (!node->right) {
            return node->left;
        }
        const Node* successor = node->right.get();
        while (successor->left) {
            successor = successor->left.get();
        }
        return balanced(successor->entry, node->left, remove_first(node->right));
    }

    static Tree remove_first(const Tree& node) {
        if (!node->left) {
            return node->right;
        }
        return balanced(node->entry, remove_first(node->left), node->right);
    }

    Tree root_;
    std::size_t size_ = 0;
    [[no_unique_address]] Less less_;
};

}  // namespace kelvanor::telemetry
