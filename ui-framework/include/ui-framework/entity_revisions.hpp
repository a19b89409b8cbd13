#pragma once
// How many times an entity was notified, for values derived from entities that must know whether
// anything they were derived from has changed since. Every notify of an entity counts, whichever
// way it was made. Counting starts when the count is first asked for: the notifies of an entity
// nobody asks about cost one failed lookup. A released entity is never notified again, so its
// count is forgotten: the counts kept stay about as many as the live entities asked about.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "ui-framework/entity.hpp"

namespace kui {

class App;

namespace detail {

// Framework use: the counts of the entities asked about, one of the app's globals.
struct CountedEntity {
    std::uint64_t count = 0;
    // Expired once the entity is released; none for a count asked for by id alone, kept always.
    std::optional<std::weak_ptr<const void>> cell;
};
struct EntityCounts {
    std::unordered_map<EntityId, CountedEntity> entries;
    // How many entries the last sweep of released entities left.
    std::size_t kept_by_last_sweep = 0;
};
struct EntityRevisions {
    std::shared_ptr<EntityCounts> counts = std::make_shared<EntityCounts>();
};

std::uint64_t entity_revision_of(const App& app, EntityId id,
                                 std::optional<std::weak_ptr<const void>> cell);

}  // namespace detail

// The entity's notifies since its count was first asked for, which gives 0.
template <class T>
std::uint64_t entity_revision(const App& app, const Entity<T>& entity) {
    return detail::entity_revision_of(app, entity.id(), std::weak_ptr<const void>(entity.cell()));
}
// The same by id alone, for an entity whose handle the caller does not have: that count is
// kept for the app's whole life.
std::uint64_t entity_revision(const App& app, EntityId id);

}  // namespace kui
