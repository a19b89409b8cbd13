#pragma once
// Views are entities that render: a type with `render(Window&, Context<T>&)` returning an element.
// AnyView is such an entity with its type erased, as a window's root or a child element.

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

namespace kui {

class App;
class Window;

// A reference to a view that does not keep it alive.
class AnyWeakView {
  public:
    AnyWeakView() = default;
    EntityId entity_id() const { return id_; }
    bool is_released() const { return cell_.expired(); }

  private:
    friend class AnyView;
    AnyWeakView(EntityId id, std::weak_ptr<void> cell) : id_(id), cell_(std::move(cell)) {}
    EntityId id_ = 0;
    std::weak_ptr<void> cell_;
};

class AnyView {
  public:
    AnyView() = default;
    template <class T>
    AnyView(const Entity<T>& entity, std::function<AnyElement(Window&, App&)> render)
        : id_(entity.id()), type_(typeid(T)), cell_(entity.cell()), render_(std::move(render)) {}

    EntityId entity_id() const { return id_; }
    std::type_index view_type() const { return type_; }
    // The view's entity, if it is a T.
    template <class T>
    std::optional<Entity<T>> downcast() const {
        if (!cell_ || type_ != std::type_index(typeid(T)))
            return std::nullopt;
        return Entity<T>(std::static_pointer_cast<detail::EntityCell<T>>(cell_));
    }
    bool empty() const { return !render_; }
    AnyWeakView downgrade() const { return AnyWeakView(id_, cell_); }
    // Renders under the entity's lease: the view may not update itself while rendering.
    AnyElement render(Window& window, App& app) const { return render_(window, app); }

  private:
    EntityId id_ = 0;
    std::type_index type_ = std::type_index(typeid(void));
    std::shared_ptr<void> cell_;
    std::function<AnyElement(Window&, App&)> render_;
};

template <class T>
AnyView to_any_view(const Entity<T>& entity);

// The element that draws a view in its parent's tree.
class ViewElement final : public Element {
  public:
    explicit ViewElement(AnyView view) : view_(std::move(view)) {}
    std::optional<ElementId> element_id() const override {
        return ElementId(SharedString("view"), view_.entity_id());
    }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    AnyView view_;
    AnyElement child_;
};

}  // namespace kui
