#pragma once
// The keys of the items a list already shows, in the order they were first seen, so that a
// newly fetched page appends only items not listed yet: a cursor page that overlaps the one
// before (an item inserted upstream shifts the pages) lists no item twice.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelvanor::desk {

class ItemKeys {
  public:
    // True when `key` was not in the set; a key seen before keeps its first place.
    bool insert(std::string_view key) {
        if (!seen_.emplace(key).second)
            return false;
        order_.emplace_back(key);
        return true;
    }
    bool contains(std::string_view key) const { return seen_.contains(std::string(key)); }
    const std::vector<std::string>& in_order() const { return order_; }

  private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> order_;
};

// Adds the key of each item, in list order, to `keys`.
template <class Items, class KeyOf>
void collect_item_keys(const Items& items, KeyOf key_of, ItemKeys& keys) {
    for (const auto& item : items)
        keys.insert(key_of(item));
}

// Appends the fetched items whose keys the list does not hold yet, in fetched order.
template <class Item, class Fetched, class KeyOf>
void append_unlisted_items(std::vector<Item>& listed, Fetched&& fetched, KeyOf key_of) {
    ItemKeys keys;
    collect_item_keys(listed, key_of, keys);
    for (auto&& item : fetched)
        if (keys.insert(key_of(item)))
            listed.push_back(std::forward<decltype(item)>(item));
}

}  // namespace kelvanor::desk
