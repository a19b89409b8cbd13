#pragma once
// Views are entities that render: a type with `render(Window&, Context<T>&)` returning an element.
// AnyView is such an entity with its type erased, as a window's root or a child element.

#include <functional>

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kui {

class AnyView {
  public:
    AnyView() = default;
    AnyView(EntityId id, std::function<AnyElement(Window&, App&)> render)
        : id_(id), render_(std::move(render)) {}

    EntityId entity_id() const { return id_; }
    bool empty() const { return !render_; }
    // Renders under the entity's lease: the view may not update itself while rendering.
    AnyElement render(Window& window, App& app) const { return render_(window, app); }

  private:
    EntityId id_ = 0;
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
