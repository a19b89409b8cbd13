#pragma once
// Turning things into elements: elements themselves, text, components (values with a
// `render(Window&, App&) &&` that builds their element once) and view entities.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/view.hpp"

namespace kui {

template <class C>
concept RenderOnce = requires(C c, Window& w, App& a) {
    std::move(c).render(w, a);
};

template <class T>
concept Render = requires(T& t, Window& w, Context<T>& cx) {
    t.render(w, cx);
};

template <class E>
AnyElement into_any(E&& e);

// A component: consumed by its render when the frame lays it out.
template <class C>
class ComponentElement final : public Element {
  public:
    explicit ComponentElement(C component) : component_(std::move(component)) {}
    LayoutId request_layout(Window& window, App& app) override {
        child_ = into_any(std::move(*component_).render(window, app));
        component_.reset();
        return child_.request_layout(window, app);
    }
    void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
    void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

  private:
    std::optional<C> component_;
    AnyElement child_;
};

template <class T>
struct is_entity : std::false_type {};
template <class T>
struct is_entity<Entity<T>> : std::true_type {};

template <class E>
AnyElement into_any(E&& e) {
    using D = std::remove_cvref_t<E>;
    if constexpr (std::is_same_v<D, AnyElement>) {
        return std::forward<E>(e);
    } else if constexpr (std::is_base_of_v<Element, D>) {
        return AnyElement(std::make_unique<D>(std::forward<E>(e)));
    } else if constexpr (std::is_same_v<D, AnyView>) {
        return AnyElement(std::make_unique<ViewElement>(std::forward<E>(e)));
    } else if constexpr (is_entity<D>::value) {
        return AnyElement(std::make_unique<ViewElement>(to_any_view(e)));
    } else if constexpr (std::is_convertible_v<E, std::string_view> ||
                         std::is_same_v<D, SharedString> || std::is_same_v<D, std::string>) {
        return AnyElement(std::make_unique<Text>(SharedString(std::forward<E>(e))));
    } else {
        static_assert(RenderOnce<D>, "not an element, a text, a component or a view");
        return AnyElement(std::make_unique<ComponentElement<D>>(std::forward<E>(e)));
    }
}

template <class T>
AnyView to_any_view(const Entity<T>& entity) {
    static_assert(Render<T>, "a view needs render(Window&, Context<T>&)");
    // The app is taken generically so that it need be complete only where a view is drawn, not
    // in every file that builds elements.
    return AnyView(entity, [entity](Window& window, auto& app) -> AnyElement {
        return app.update(
            entity, [&](T& view, Context<T>& cx) { return into_any(view.render(window, cx)); });
    });
}

}  // namespace kui
