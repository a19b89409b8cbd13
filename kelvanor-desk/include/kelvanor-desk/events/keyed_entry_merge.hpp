#pragma once
// Merging a batch of additions and removals into a view's list of keyed, named entries. Names
// are unique in the list: an addition whose name is there already is dropped, and a removal
// takes every entry of its item's name, or, when its item is unknown or its name is not listed,
// every entry of its key.

#include "kelvanor-desk/events/event_type_selection.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::desk {

struct NamedItem {
    std::string name;
    std::string detail;
    std::optional<std::pair<std::string, std::string>> extra;
    friend bool operator==(const NamedItem&, const NamedItem&) = default;
};

struct KeyedEntry {
    EventTypeKey key;
    NamedItem item;
    friend bool operator==(const KeyedEntry&, const KeyedEntry&) = default;
};

struct KeyedChange {
    enum class Kind { addition, removal };
    Kind kind = Kind::addition;
    EventTypeKey key;
    std::size_t source_index = 0;  // into the source items
};

// Applies `changes` in order; `source_items` may be absent (no source item exists then).
void merge_keyed_entries(std::vector<KeyedEntry>& entries,
                         std::optional<std::span<const NamedItem>> source_items,
                         std::span<const KeyedChange> changes);

}  // namespace kelvanor::desk
