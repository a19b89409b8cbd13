#pragma once
// One math channel definition turned into its entry of the math channel registry, when the
// registry is rebuilt. The entry sits in a shared, mutable cell: built here with one owner, it
// is later borrowed by the registry.

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kelvanor::desk {

template <class Entry>
struct MathChannelRegistryItem {
    std::string name;
    std::shared_ptr<Entry> entry;
};

// `build_entry(definition)` gives the entry or nothing; a definition without one is skipped.
template <class Definition, class BuildEntry>
auto math_channel_registry_entry(const Definition& definition, BuildEntry&& build_entry)
    -> std::optional<
        MathChannelRegistryItem<typename decltype(build_entry(definition))::value_type>> {
    using Entry = typename decltype(build_entry(definition))::value_type;
    auto entry = build_entry(definition);
    if (!entry)
        return std::nullopt;
    return MathChannelRegistryItem<Entry>{std::string(definition.name),
                                          std::make_shared<Entry>(std::move(*entry))};
}

}  // namespace kelvanor::desk
