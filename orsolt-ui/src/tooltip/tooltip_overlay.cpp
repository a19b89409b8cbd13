// The tooltip overlay's delayed steps, its animations and the layer that places the tooltip
// next to its element once the tooltip's size is known.

#include "orsolt-ui/tooltip/tooltip_overlay.hpp"
#include "orsolt-ui/animation/transition.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/overlay.hpp"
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

    // Being absolute, the layer takes no room from its siblings. The child is its only layout
    // child, so the child's size can be read back in prepaint.
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override {
        kui::LayoutId child = child_.request_layout(window, app);
        kui::Style style;
        style.position = kui::Position::absolute;
        return window.request_layout(style, std::span<const kui::LayoutId>(&child, 1));
    }
    // The child's size is known only now, after layout. The offset has to surround the child's
    // prepaint and be popped straight after, or elements prepainted later would be shifted as
    // well.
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

constexpr auto slide_duration = std::chrono::milliseconds(200);
constexpr auto enter_duration = std::chrono::milliseconds(150);
// Tooltips further apart than this (at 14 px per rem) do not slide: they are on another row.
constexpr float slide_row_rems = 10.f / 14;
// How far below its place an entering tooltip starts.
constexpr float enter_rise_rems = 4.f / 14;

}  // namespace

// Returns the shift from the layer's own origin, not a window position. With a rem of 14, no
// inset, an 800 by 600 window, an anchor from (100, 20) to (200, 40) and an 80 by 30 tooltip,
// above is -10 and fails the 4 px margin, so y is 40 and x is 150 - 40 = 110. For a layer at (0,
// 0) the shift is (110, 40).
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
    // In a window smaller than its margins the limits stop at lo, so they never fall below the
    // near edge.
    float bottom_limit = std::max(viewport.height - lo, lo);
    float right_limit = std::max(viewport.width - lo, lo);

    // Above the anchor is preferred, then below. When neither fits, the side with more room wins,
    // and a tie goes below.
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
    // Centred on the anchor, then pulled in from the right edge: x 750 with width 80 and limit 796
    // becomes 716. The near edge is clamped last, so a tooltip larger than the window keeps its
    // left and top in view and overflows on the far side.
    float x = anchor.center().x - w / 2;
    if (x + w > right_limit)
        x -= x + w - right_limit;
    x = std::max(x, lo);
    if (y + h > bottom_limit)
        y -= y + h - bottom_limit;
    y = std::max(y, lo);
    // Whole pixels, so the tooltip does not land between two.
    return {std::round(x - own.left()), std::round(y - own.top())};
}

// Clears the handle too, so calling it again, or with no timer set, does nothing.
void TooltipOverlay::cancel(std::optional<std::uint64_t>& timer, kui::App& app) {
    if (timer)
        app.foreground().cancel_timer(*timer);
    timer.reset();
}

// With nothing on display the tooltip waits for show_delay. With one shown or about to hide, the
// new request replaces it at once, so moving along a row of buttons does not wait at each.
void TooltipOverlay::show(TooltipRequest request, kui::Context<TooltipOverlay>& cx) {
    kui::App& app = cx.app();
    cancel(hide_timer_, app);
    if (!current_ && !hide_pending_) {
        // The timer remembers the epoch it was started in. A later delayed show or hide raises it,
        // and a callback from an older epoch then changes nothing but its timer handle.
        const std::uint64_t epoch = ++epoch_;
        cancel(show_timer_, app);
        // The weak handle keeps a waiting timer from holding the overlay alive. app is captured by
        // reference and must outlive the timer.
        show_timer_ = app.foreground().post_after(
            show_delay, [weak = cx.weak_entity(), &app, epoch, request = std::move(request)] {
                (void)app.update(weak, [&](TooltipOverlay& o, kui::Context<TooltipOverlay>& c) {
                    o.show_timer_.reset();
                    if (o.epoch_ != epoch)
                        return;
                    o.current_ = request;
                    // No earlier anchor and no slide make render use the entering animation.
                    o.previous_anchor_.reset();
                    o.slide_ = false;
                    ++o.generation_;
                    c.notify();
                });
            });
        return;
    }
    // A tooltip is shown (or about to hide): the new one takes its place at once.
    previous_anchor_ = current_ ? std::optional<kui::Bounds>(current_->anchor) : std::nullopt;
    // The old anchor has to be saved before this line overwrites it, because render measures the
    // slide from it.
    current_ = std::move(request);
    hide_pending_ = false;
    cancel(show_timer_, app);
    slide_ = true;
    // The generation is part of the animation's element id, so a new value starts a fresh
    // animation instead of carrying on the last one.
    ++generation_;
    cx.notify();
}

// Cancels a waiting show before the early return, so a pointer that leaves during the delay brings
// up no tooltip. A shown tooltip stays until hide_delay has passed, which gives show the chance to
// replace it in place.
void TooltipOverlay::hide(kui::Context<TooltipOverlay>& cx) {
    kui::App& app = cx.app();
    cancel(show_timer_, app);
    if (!current_)
        return;
    const std::uint64_t epoch = ++epoch_;
    hide_pending_ = true;
    cancel(hide_timer_, app);
    hide_timer_ = app.foreground().post_after(hide_delay, [weak = cx.weak_entity(), &app, epoch] {
        (void)app.update(weak, [&](TooltipOverlay& o, kui::Context<TooltipOverlay>& c) {
            o.hide_timer_.reset();
            if (o.epoch_ != epoch)
                return;
            o.current_.reset();
            o.previous_anchor_.reset();
            o.hide_pending_ = false;
            c.notify();
        });
    });
}

void TooltipOverlay::hide_now(kui::Context<TooltipOverlay>& cx) {
    // Has to be read before the resets below, which clear most of what it looks at.
    const bool changed =
        slide_ || hide_pending_ || show_timer_ || previous_anchor_ || current_ || hide_timer_;
    current_.reset();
    previous_anchor_.reset();
    hide_pending_ = false;
    cancel(show_timer_, cx.app());
    cancel(hide_timer_, cx.app());
    if (changed)
        cx.notify();
}

kui::AnyElement TooltipOverlay::render(kui::Window& window, kui::Context<TooltipOverlay>& cx) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    // An empty layer is returned, so the overlay still has an element when there is nothing to
    // show.
    if (!current_ || !current_->builder)
        return kui::into_any(std::move(layer));
    auto content = kui::div();
    // Relative positioning lets the left and top steps below move the content away from its
    // laid-out place.
    content.relative_position().child((*current_->builder)(window, cx.app()));
    const kui::Bounds anchor = current_->anchor;
    const float rem = window.rem_size();
    kui::AnyElement animated;
    if (slide_) {
        // At 14 px per rem, anchors whose tops differ by less than 10 px count as one row. Without
        // a previous anchor the new tooltip appears in place, unanimated.
        const bool same_row = previous_anchor_ && std::abs(previous_anchor_->origin.y -
                                                           anchor.origin.y) < slide_row_rems * rem;
        if (same_row) {
            // With the old centre at 100 and the new one at 160, the slide starts at -60 and ends
            // at 0, the new place.
            const float from = previous_anchor_->center().x - anchor.center().x;
            // From the old tooltip's place to the new one's, easing in and out.
            Transition slide = transition_new(slide_duration);
            slide.easing = std::make_shared<const kui::Easing>(ease_in_out_cubic);
            slide.steps.push_back({TransitionProperty::left, from, 0});
            animated = kui::into_any(with_transition(std::move(content),
                                                     kui::ElementId("tooltip-slide", generation_),
                                                     std::move(slide)));
        } else {
            animated = kui::into_any(std::move(content));
        }
    } else {
        const float rise = enter_rise_rems * rem;
        // Rising into place while it fades in.
        Transition enter = transition_opacity(transition_new(enter_duration), 0, 1);
        enter.steps.insert(enter.steps.begin(), {TransitionProperty::top, rise, 0});
        animated = kui::into_any(with_transition(
            std::move(content), kui::ElementId("tooltip-enter", generation_), std::move(enter)));
    }
    // The layer is placed by the new anchor alone; the animations only add an offset that ends at
    // zero.
    layer.child(kui::deferred(TooltipLayer(std::move(animated), anchor)).priority(2));
    return kui::into_any(std::move(layer));
}

}  // namespace orsolt::ui
