/*
 * Applies keyed additions and removals to a list of named entries, strictly in the order given, so
 * a later change sees the effect of earlier ones. An addition is skipped when its source item
 * can't be found or its name is already listed.
 */
#include "kelvanor-desk/events/keyed_entry_merge.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

const NamedItem* source_item(std::optional<std::span<const NamedItem>> items, std::size_t index) {
    if (!items || index >= items->size())
        return nullptr;
    return &(*items)[index];
}

bool has_name(const std::vector<KeyedEntry>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const KeyedEntry& e) { return e.item.name == name; });
}

}  // namespace

void merge_keyed_entries(std::vector<KeyedEntry>& entries,
                         std::optional<std::span<const NamedItem>> source_items,
                         std::span<const KeyedChange> changes) {
    for (const KeyedChange& change : changes) {
        const NamedItem* item = source_item(source_items, change.source_index);
        if (change.kind == KeyedChange::Kind::addition) {
            if (item && !has_name(entries, item->name))
                entries.push_back({change.key, *item});
            continue;
        }
        // The name wins over the key: removing key 9 whose item is "A" also drops an "A" stored
        // under key 7. The key decides only when the item is missing or its name isn't listed.
        if (item && has_name(entries, item->name))
            std::erase_if(entries, [&](const KeyedEntry& e) { return e.item.name == item->name; });
        else
            std::erase_if(entries, [&](const KeyedEntry& e) { return e.key == change.key; });
    }
}

}  // namespace kelvanor::desk
