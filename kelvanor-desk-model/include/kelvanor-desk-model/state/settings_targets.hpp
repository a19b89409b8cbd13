#pragma once
// Settings targets: the assistant and the settings commands name widgets, plot axes and traces
// only by their stable identity; these registries turn an identity back into the live entity that
// holds the object. A view registers when it is built; the registries hold weak handles only, so
// they never keep a view alive. The UI layer has no release callbacks: an entity that is gone is
// skipped by every lookup and swept out at the next registration or count, and a view that knows
// it is going away can drop itself at once (`release`).
//
// Identities are ordered by their bytes, first byte most significant; several live entities may
// share one identity and a lookup walks them in ascending entity order. UI thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// One registry of target kind T: each entity under the one identity it was last registered with.
template <class T>
class Targets {
  public:
    using Candidate = std::function<bool(const kui::Entity<T>&)>;

    void register_target(const application::Uuid& identity, const kui::WeakEntity<T>& entity) {
        sweep();
        const kui::EntityId id = entity.id();
        if (auto old = identity_by_entity_.find(id); old != identity_by_entity_.end()) {
            remove_from(old->second, id);
            identity_by_entity_.erase(old);
        }
        identity_by_entity_.emplace(id, identity);
        entities_by_identity_[identity].insert_or_assign(id, entity);
    }

    // The first live entity under the identity that `accept` takes, in entity order.
    std::optional<kui::Entity<T>> resolve(const application::Uuid& identity,
                                          const Candidate& accept = {}) const {
        const auto found = entities_by_identity_.find(identity);
        if (found == entities_by_identity_.end())
            return std::nullopt;
        for (const auto& [id, weak] : found->second) {
            auto entity = weak.upgrade();
            if (entity && (!accept || accept(*entity)))
                return entity;
        }
        return std::nullopt;
    }

    void release(kui::EntityId entity) {
        const auto found = identity_by_entity_.find(entity);
        if (found == identity_by_entity_.end())
            return;
        remove_from(found->second, entity);
        identity_by_entity_.erase(found);
    }

    // Distinct identities with a live entity.
    std::size_t identity_count() {
        sweep();
        return entities_by_identity_.size();
    }
    std::size_t entity_count() const { return identity_by_entity_.size(); }

  private:
    void remove_from(const application::Uuid& identity, kui::EntityId entity) {
        const auto found = entities_by_identity_.find(identity);
        if (found == entities_by_identity_.end())
            return;
        found->second.erase(entity);
        if (found->second.empty())
            entities_by_identity_.erase(found);
    }

    void sweep() {
        std::vector<kui::EntityId> gone;
        for (const auto& [id, identity] : identity_by_entity_) {
            const auto& inner = entities_by_identity_.at(identity);
            if (inner.at(id).is_released())
                gone.push_back(id);
        }
        for (const kui::EntityId id : gone)
            release(id);
    }

    std::map<application::Uuid, std::map<kui::EntityId, kui::WeakEntity<T>>> entities_by_identity_;
    std::map<kui::EntityId, application::Uuid> identity_by_entity_;
};

// A parent registered under the identities of its children (a plot under its traces' ids), so
// that a child's identity leads to the parent that holds it. Re-registering replaces the list.
template <class T>
class ChildTargets {
  public:
    void register_children(const std::vector<application::Uuid>& children,
                           const kui::WeakEntity<T>& entity) {
        sweep();
        const kui::EntityId id = entity.id();
        auto& list = identities_by_entity_[id];
        for (const auto& old : std::exchange(list, children))
            remove_from(old, id);
        for (const auto& child : list)
            entities_by_identity_[child].insert_or_assign(id, entity);
    }

    using Candidate = std::function<bool(const kui::Entity<T>&)>;

    // The first live parent of the child that `accept` takes, in entity order.
    std::optional<kui::Entity<T>> resolve(const application::Uuid& child,
                                          const Candidate& accept = {}) const {
        const auto found = entities_by_identity_.find(child);
        if (found == entities_by_identity_.end())
            return std::nullopt;
        for (const auto& [id, weak] : found->second) {
            auto entity = weak.upgrade();
            if (entity && (!accept || accept(*entity)))
                return entity;
        }
        return std::nullopt;
    }

    void release(kui::EntityId entity) {
        const auto found = identities_by_entity_.find(entity);
        if (found == identities_by_entity_.end())
            return;
        for (const auto& child : found->second)
            remove_from(child, entity);
        identities_by_entity_.erase(found);
    }

    std::size_t identity_count() {
        sweep();
        return entities_by_identity_.size();
    }

  private:
    void remove_from(const application::Uuid& identity, kui::EntityId entity) {
        const auto found = entities_by_identity_.find(identity);
        if (found == entities_by_identity_.end())
            return;
        found->second.erase(entity);
        if (found->second.empty())
            entities_by_identity_.erase(found);
    }

    void sweep() {
        std::vector<kui::EntityId> gone;
        for (const auto& [identity, inner] : entities_by_identity_)
            for (const auto& [id, weak] : inner)
                if (weak.is_released())
                    gone.push_back(id);
        for (const kui::EntityId id : gone)
            release(id);
    }

    std::map<application::Uuid, std::map<kui::EntityId, kui::WeakEntity<T>>> entities_by_identity_;
    std::map<kui::EntityId, std::vector<application::Uuid>> identities_by_entity_;
};

// The registry of kind T as an app global, created empty on first registration; a lookup of a
// kind that never registered creates nothing.
template <class T>
struct TargetsGlobal {
    Targets<T> targets;
};
template <class T>
struct ChildTargetsGlobal {
    ChildTargets<T> targets;
};

template <class T>
Targets<T>& targets_of(kui::App& app) {
    if (!app.has_global<TargetsGlobal<T>>())
        app.set_global(TargetsGlobal<T>{});
    return app.global_mut<TargetsGlobal<T>>().targets;
}
template <class T>
const Targets<T>* find_targets(const kui::App& app) {
    const auto* global = app.try_global<TargetsGlobal<T>>();
    return global ? &global->targets : nullptr;
}
template <class T>
ChildTargets<T>& child_targets_of(kui::App& app) {
    if (!app.has_global<ChildTargetsGlobal<T>>())
        app.set_global(ChildTargetsGlobal<T>{});
    return app.global_mut<ChildTargetsGlobal<T>>().targets;
}
template <class T>
const ChildTargets<T>* find_child_targets(const kui::App& app) {
    const auto* global = app.try_global<ChildTargetsGlobal<T>>();
    return global ? &global->targets : nullptr;
}

}  // namespace kelvanor::desk
