#include "orsolt-ui/root/window_overlays.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>

namespace orsolt::ui {

namespace {

// The tooltip's distance from the window's edges, in rems (4 px at 14 px).
constexpr float tooltip_margin_rems = 4.f / 14;

// The layer that shifts its content next to the anchor once the content's size is known.
class TooltipLayer final : public kui::Element {
  public:
    TooltipLayer(kui::AnyElement child, kui::Bounds anchor)
        : child_(std::move(child)), anchor_(anchor) {}

    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override {
        kui::LayoutId child = child_.request_layout(window, app);
        kui::Style style;
        style.position = kui::Position::absolute;
        return window.request_layout(style, std::span<const kui::LayoutId>(&child, 1));
    }
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override {
        kui::Bounds child = window.layout_bounds(child_.layout_id());
        kui::Point shift =
            place_tooltip(anchor_, bounds, std::span<const kui::Bounds>(&child, 1),
                          window.viewport_size(), window.rem_size(), window.client_inset());
        window.push_element_offset(shift);
        child_.prepaint(window, app);
        window.pop_element_offset();
    }
    void paint(kui::Bounds, kui::Window& window, kui::App& app) override {
        child_.paint(window, app);
    }

  private:
    kui::AnyElement child_;
    kui::Bounds anchor_;
};

}  // namespace

kui::Point place_tooltip(const kui::Bounds& anchor, const kui::Bounds& own,
                         std::span<const kui::Bounds> children, kui::Size viewport,
                         kui::Pixels rem_size, kui::Pixels client_inset) {
    if (children.empty())
        return {};
    float left = children[0].left(), top = children[0].top(), right = 0, bottom = 0;
    for (const kui::Bounds& c : children) {
        left = std::min(left, c.left());
        top = std::min(top, c.top());
        right = std::max(right, c.right());
        bottom = std::max(bottom, c.bottom());
    }
    float w = right - left, h = bottom - top;
    float lo = client_inset + rem_size * tooltip_margin_rems;
    float bottom_limit = std::max(viewport.height - lo, lo);
    float right_limit = std::max(viewport.width - lo, lo);

    float above = anchor.top() - h, below = anchor.bottom();
    float y;
    if (above >= lo) {
        y = above;
    } else if (below + h <= bottom_limit) {
        y = below;
    } else {
        float room_above = std::max(anchor.top() - lo, 0.f);
        float room_below = std::max(bottom_limit - below, 0.f);
        y = room_above > room_below ? above : below;
    }
    float x = anchor.center().x - w / 2;
    if (x + w > right_limit)
        x -= x + w - right_limit;
    x = std::max(x, lo);
    if (y + h > bottom_limit)
        y -= y + h - bottom_limit;
    y = std::max(y, lo);
    return {std::round(x - own.left()), std::round(y - own.top())};
}

void TooltipOverlay::show(kui::AnyView content, kui::Bounds anchor,
                          kui::Context<TooltipOverlay>& cx) {
    content_ = std::move(content);
    anchor_ = anchor;
    cx.notify();
}

void TooltipOverlay::hide(kui::Context<TooltipOverlay>& cx) {
    content_.reset();
    cx.notify();
}

kui::AnyElement TooltipOverlay::render(kui::Window&, kui::Context<TooltipOverlay>&) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    if (content_)
        layer.child(TooltipLayer(kui::into_any(*content_), anchor_));
    return kui::into_any(std::move(layer));
}

void FallbackMenuOverlay::show(kui::AnyView menu, kui::Context<FallbackMenuOverlay>& cx) {
    menu_ = std::move(menu);
    cx.notify();
}

void FallbackMenuOverlay::hide(kui::Context<FallbackMenuOverlay>& cx) {
    menu_.reset();
    cx.notify();
}

kui::AnyElement FallbackMenuOverlay::render(kui::Window&, kui::Context<FallbackMenuOverlay>&) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    if (menu_)
        layer.child(*menu_);
    return kui::into_any(std::move(layer));
}

kui::AnyElement Tooltip::render(kui::Window&, kui::Context<Tooltip>&) {
    return kui::into_any(kui::div()
                             .px(kui::rems(8.f / 14))
                             .py(kui::rems(4.f / 14))
                             .bg(design::design_color("floating"))
                             .border_1()
                             .border_color(design::design_color("border"))
                             .rounded(kui::rems(design::design_geometry("radius")))
                             .text_color(design::design_color("foreground"))
                             .whitespace_nowrap()
                             .child(kui::text(text_)));
}

kui::AnyView tooltip_view(kui::SharedString text, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(Tooltip(std::move(text))));
}

}  // namespace orsolt::ui
