#pragma once
// How many times an entity was notified, for values derived from entities that must know whether
// anything they were derived from has changed since. Every notify of an entity counts, whichever
// way it was made. Counting starts when the count is first asked for: the notifies of an entity
// nobody asks about cost one failed lookup.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ui-framework/entity.hpp"

namespace kui {

class App;

// The entity's notifies since its count was first asked for, which gives 0.
std::uint64_t entity_revision(const App& app, EntityId id);

namespace detail {

// Framework use: the counts of the entities asked about, one of the app's globals.
struct EntityRevisions {
    std::shared_ptr<std::unordered_map<EntityId, std::uint64_t>> counts =
        std::make_shared<std::unordered_map<EntityId, std::uint64_t>>();
};

}  // namespace detail
}  // namespace kui
