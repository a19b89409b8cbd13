#pragma once
// Element animations: each frame the element is rebuilt, its progress t (0 to 1, eased) is found
// from the time its animation first ran (kept as element state under the animation's id), and an
// animator restyles the element for that t. Frames keep coming while the animation runs.

#include <chrono>
#include <functional>
#include <optional>

#include "ui-framework/app.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kui {

using Easing = std::function<float(float)>;

float linear(float t);
float ease_in_out(float t);

struct Animation {
    Duration duration;
    bool repeat = false;
    Easing easing = linear;

    explicit Animation(Duration d) : duration(d) {}
    Animation&& repeating() {
        repeat = true;
        return std::move(*this);
    }
    Animation&& with_easing(Easing e) {
        easing = std::move(e);
        return std::move(*this);
    }
};

// The eased progress of an animation started at `start`, and whether it has ended.
struct AnimationProgress {
    float t = 0;
    bool done = false;
};
AnimationProgress animation_progress(const Animation& animation, Instant start, Instant now);

template <class E>
class AnimationElement final : public Element {
  public:
    using Animator = std::function<E(E, float)>;
    AnimationElement(E element, ElementId id, Animation animation, Animator animator)
        : element_(std::move(element)),
          id_(std::move(id)),
          animation_(std::move(animation)),
          animator_(std::move(animator)) {}

    std::optional<ElementId> element_id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override {
        struct Start {
            Instant at;
        };
        Instant now = app.clock().now();
        Start& start =
            window.element_state<Start>(ElementId("animation"), [&] { return Start{now}; });
        AnimationProgress p = animation_progress(animation_, start.at, now);
        running_ = !p.done;
        child_ = into_any(animator_(std::move(*element_), p.t));
        element_.reset();
        return child_.request_layout(window, app);
    }
    void prepaint(Bounds bounds, Window& window, App& app) override {
        child_.prepaint(window, app);
        // Only an animation the window shows asks for frames: scrolled or clipped away, it rests
        // until something else draws the window. A repeating one changes only its own box; one
        // that ends may leave its element anywhere, so its frames repaint the whole window.
        if (!running_ || bounds.intersect(window.content_mask()).empty())
            return;
        if (animation_.repeat)
            window.request_animation_frame(bounds);
        else
            window.request_animation_frame();
    }
    void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

  private:
    std::optional<E> element_;
    ElementId id_;
    Animation animation_;
    Animator animator_;
    AnyElement child_;
    bool running_ = false;
};

template <class E, class F>
AnimationElement<std::remove_cvref_t<E>> with_animation(E&& element, ElementId id,
                                                        Animation animation, F&& animator) {
    return AnimationElement<std::remove_cvref_t<E>>(
        std::forward<E>(element), std::move(id), std::move(animation), std::forward<F>(animator));
}

}  // namespace kui
