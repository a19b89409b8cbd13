#pragma once
// Context<T>: what an entity's update sees besides the value itself. It converts to App& so every
// app operation is at hand.

#include "ui-framework/app.hpp"

namespace kui {

template <class T>
class Context {
  public:
    Context(App& app, Entity<T> self) : app_(app), self_(std::move(self)) {}

    App& app() { return app_; }
    operator App&() { return app_; }
    EntityId entity_id() const { return self_.id(); }
    const Entity<T>& entity() const { return self_; }
    WeakEntity<T> weak_entity() const { return self_.downgrade(); }

    // Tells observers (and the windows that draw this entity) that it changed.
    void notify() { app_.notify(self_.id()); }

    // f(T& self, App&) runs once, on the UI thread, when the last strong handle of the entity
    // drops, just before the value is destroyed; not while the app itself is being destroyed.
    // It may move parts out of the value (to be freed elsewhere) but updates no entity: it can
    // run in the middle of another update.
    template <class F>
    void on_release(F&& f) {
        self_.cell()->release_hooks.emplace_back(std::forward<F>(f));
    }
    template <class E>
    void emit(E event) {
        app_.emit(self_.id(), std::move(event));
    }

    // cb(T& self, const Entity<U>& emitter, const E& event, Context<T>&); ignored once self is
    // gone.
    template <class E, class U, class F>
    Subscription subscribe(const Entity<U>& emitter, F&& cb) {
        auto weak = weak_entity();
        return app_.subscribe<E>(emitter, [weak, cb = std::forward<F>(cb)](
                                              const Entity<U>& from, const E& event, App& app) {
            (void)app.update(weak, [&](T& self, Context<T>& cx) { cb(self, from, event, cx); });
        });
    }
    // Like subscribe, with the window too: cb(T& self, const Entity<U>& emitter, const E& event,
    // Window&, Context<T>&); ignored once the window has closed.
    template <class E, class U, class W, class F>
    Subscription subscribe_in(const Entity<U>& emitter, W& window, F&& cb) {
        auto weak = weak_entity();
        WindowHandle handle = window.handle();
        return app_.subscribe<E>(emitter, [weak, handle, cb = std::forward<F>(cb)](
                                              const Entity<U>& from, const E& event, App& app) {
            (void)app.update_window(handle, [&](W& w, App& a) {
                (void)a.update(weak,
                               [&](T& self, Context<T>& cx) { cb(self, from, event, w, cx); });
            });
        });
    }
    // cb(T& self, const Entity<U>& observed, Context<T>&)
    template <class U, class F>
    Subscription observe(const Entity<U>& observed, F&& cb) {
        auto weak = weak_entity();
        return app_.observe(
            observed, [weak, cb = std::forward<F>(cb)](const Entity<U>& o, App& app) {
                (void)app.update(weak, [&](T& self, Context<T>& cx) { cb(self, o, cx); });
            });
    }
    // f(T& self, Context<T>&) after the current update, if the entity still exists then.
    template <class F>
    void defer(F&& f) {
        auto weak = weak_entity();
        app_.defer([weak, f = std::forward<F>(f)](App& app) mutable { (void)app.update(weak, f); });
    }

  private:
    App& app_;
    Entity<T> self_;
};

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
    auto cell = std::make_shared<detail::EntityCell<T>>();
    cell->id = next_entity_id();
    cell->app = this;
    cell->app_alive = alive_;
    Entity<T> entity(cell);
    UpdateScope scope(*this);
    cell->leased = true;
    Context<T> cx(*this, entity);
    cell->value.emplace(build(cx));
    cell->leased = false;
    return entity;
}

template <class T, class F>
auto App::update(const Entity<T>& e, F&& f) {
    auto cell = e.cell();  // the entity outlives the update even if every other handle drops
    if (cell->leased)
        reentrant_update(typeid(T));
    UpdateScope scope(*this);
    cell->leased = true;
    struct Release {
        detail::EntityCellBase* c;
        ~Release() { c->leased = false; }
    } release{cell.get()};
    Context<T> cx(*this, e);
    return f(*cell->value, cx);
}

template <class T, class F>
auto App::update(const WeakEntity<T>& e, F&& f)
    -> std::expected<decltype(f(std::declval<T&>(), std::declval<Context<T>&>())), UiError> {
    auto strong = e.upgrade();
    if (!strong)
        return std::unexpected(UiError{"entity released"});
    if constexpr (std::is_void_v<decltype(f(std::declval<T&>(), std::declval<Context<T>&>()))>) {
        update(*strong, std::forward<F>(f));
        return {};
    } else {
        return update(*strong, std::forward<F>(f));
    }
}

template <class E, class T, class F>
Subscription App::subscribe(const Entity<T>& emitter, F&& cb) {
    auto weak = emitter.downgrade();
    return add_subscriber(emitter.id(), std::type_index(typeid(E)),
                          [weak, cb = std::forward<F>(cb)](const void* event, App& app) mutable {
                              if (auto strong = weak.upgrade())
                                  cb(*strong, *static_cast<const E*>(event), app);
                          });
}

template <class T, class F>
Subscription App::observe(const Entity<T>& observed, F&& cb) {
    auto weak = observed.downgrade();
    return add_observer(observed.id(), [weak, cb = std::forward<F>(cb)](App& app) mutable {
        if (auto strong = weak.upgrade())
            cb(*strong, app);
    });
}

}  // namespace kui
