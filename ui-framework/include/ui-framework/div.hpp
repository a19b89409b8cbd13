#pragma once
// The container element: a styled flex box with children, hover, active and group-hover looks,
// and a hitbox when anything about it depends on the mouse.

#include <functional>
#include <optional>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/style.hpp"

namespace kui {

using StyleModifier = std::function<StyleRefinement(StyleRefinement)>;

class Div : public Element, public Styled<Div> {
  public:
    Div() = default;
    Div(Div&&) = default;
    Div& operator=(Div&&) = default;

    StyleRefinement& style() { return style_; }
    const StyleRefinement& style() const { return style_; }

    Div&& id(ElementId id) {
        id_ = std::move(id);
        return std::move(*this);
    }
    template <class C>
    Div&& child(C&& c) {
        children_.push_back(into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    template <class Range>
    Div&& children(Range&& range) {
        for (auto&& c : range)
            children_.push_back(into_any(std::move(c)));
        return std::move(*this);
    }
    // Looks applied while the mouse is over the element, while it is pressed (needs an id), and
    // while the mouse is over the nearest ancestor of the named group.
    Div&& hover(StyleModifier f) {
        hover_ = f(StyleRefinement{});
        return std::move(*this);
    }
    Div&& active(StyleModifier f) {
        active_ = f(StyleRefinement{});
        return std::move(*this);
    }
    Div&& group(SharedString name) {
        group_ = std::move(name);
        return std::move(*this);
    }
    Div&& group_hover(SharedString group, StyleModifier f) {
        group_hover_.push_back({std::move(group), f(StyleRefinement{})});
        return std::move(*this);
    }
    Div&& block_mouse() {
        block_mouse_ = true;
        return std::move(*this);
    }

    std::optional<ElementId> element_id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    // The hitbox of the last prepaint, if the element needed one.
    const std::optional<Hitbox>& hitbox() const { return hitbox_; }

  protected:
    // The look for this frame: the style with every state look that applies.
    StyleRefinement current_look(Window& window) const;
    bool needs_hitbox() const;
    void paint_box(const Style& style, Bounds bounds, Window& window) const;

    std::optional<ElementId> id_;
    StyleRefinement style_;
    std::vector<AnyElement> children_;
    std::optional<StyleRefinement> hover_;
    std::optional<StyleRefinement> active_;
    std::optional<SharedString> group_;
    struct GroupLook {
        SharedString group;
        StyleRefinement look;
    };
    std::vector<GroupLook> group_hover_;
    bool block_mouse_ = false;

    Style computed_;
    std::optional<Hitbox> hitbox_;
};

inline Div div() {
    return Div();
}

}  // namespace kui
