#pragma once
// An element painted by callbacks: `prepaint` may insert hitboxes, `paint` draws into the
// window's scene within the canvas's bounds.

#include <functional>

#include "ui-framework/element.hpp"
#include "ui-framework/style.hpp"

namespace kui {

using CanvasStep = std::function<void(Bounds, Window&, App&)>;

class Canvas final : public Element, public Styled<Canvas> {
  public:
    Canvas(CanvasStep prepaint, CanvasStep paint)
        : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
    StyleRefinement& style() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    StyleRefinement style_;
    CanvasStep prepaint_;
    CanvasStep paint_;
};

inline Canvas canvas(CanvasStep paint) {
    return Canvas(nullptr, std::move(paint));
}
inline Canvas canvas(CanvasStep prepaint, CanvasStep paint) {
    return Canvas(std::move(prepaint), std::move(paint));
}

}  // namespace kui
