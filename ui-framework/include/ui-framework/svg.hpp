#pragma once
// A monochrome vector icon from the asset source, tinted with the text colour (its own, or the
// one it inherits).

#include "ui-framework/element.hpp"
#include "ui-framework/style.hpp"

namespace kui {

class Svg final : public Element, public Styled<Svg> {
  public:
    StyleRefinement& style() { return style_; }
    Svg&& path(SharedString p) {
        path_ = std::move(p);
        return std::move(*this);
    }
    const SharedString& path() const { return path_; }
    // Turns the icon clockwise about its centre (a spinner animates this).
    Svg&& rotate(float radians) {
        rotation_ = radians;
        return std::move(*this);
    }
    float rotation() const { return rotation_; }

    LayoutId request_layout(Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    StyleRefinement style_;
    SharedString path_;
    float rotation_ = 0;
};

inline Svg svg() {
    return Svg();
}

}  // namespace kui
