#pragma once
// Entities are app-owned values reached through handles. A strong `Entity<T>` keeps the value
// alive; a `WeakEntity<T>` does not. Values are changed only through App::update, which leases the
// value for the duration of the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace kui {

using EntityId = std::uint64_t;

class App;
template <class T>
class Context;

namespace detail {

struct EntityCellBase {
    EntityId id = 0;
    bool leased = false;
    // The app that made the entity; release hooks run only while it still runs.
    App* app = nullptr;
    std::weak_ptr<bool> app_alive;
    virtual ~EntityCellBase() = default;
};

template <class T>
struct EntityCell final : EntityCellBase {
    std::optional<T> value;
    std::vector<std::function<void(T&, App&)>> release_hooks;

    // The hooks see the value before it is destroyed (members go after this body).
    ~EntityCell() override {
        if (!value || release_hooks.empty())
            return;
        const auto alive = app_alive.lock();
        if (!alive || !*alive)
            return;
        for (auto& hook : release_hooks)
            hook(*value, *app);
    }
};

}  // namespace detail

template <class T>
class WeakEntity;

template <class T>
class Entity {
  public:
    EntityId id() const { return cell_->id; }
    WeakEntity<T> downgrade() const;
    const T& read(const App&) const { return *cell_->value; }
    friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

    // Framework use: the shared cell.
    const std::shared_ptr<detail::EntityCell<T>>& cell() const { return cell_; }
    explicit Entity(std::shared_ptr<detail::EntityCell<T>> cell) : cell_(std::move(cell)) {}

  private:
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

template <class T>
class WeakEntity {
  public:
    WeakEntity() = default;
    explicit WeakEntity(const std::shared_ptr<detail::EntityCell<T>>& cell)
        : cell_(cell), id_(cell ? cell->id : 0) {}

    EntityId id() const { return id_; }
    std::optional<Entity<T>> upgrade() const {
        if (auto c = cell_.lock())
            return Entity<T>(std::move(c));
        return std::nullopt;
    }
    bool is_released() const { return cell_.expired(); }
    friend bool operator==(const WeakEntity& a, const WeakEntity& b) { return a.id_ == b.id_; }

  private:
    std::weak_ptr<detail::EntityCell<T>> cell_;
    EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
    return WeakEntity<T>(cell_);
}

}  // namespace kui
