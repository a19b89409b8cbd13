#pragma once
// One-shot transitions of simple properties (top, left, opacity, width, height): a transition
// holds a duration, an easing curve and its property steps, and wraps an element in an element
// animation whose animator writes each step's value for the eased progress.

#include "ui-framework/animation.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/style.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orsolt::ui {

enum class TransitionProperty : std::uint32_t {
    top = 0,
    left = 1,
    opacity = 2,
    width = 3,
    height = 4
};

struct TransitionStep {
    TransitionProperty property;
    float from;  // pixels for the four lengths, 0 to 1 for opacity
    float to;
    friend bool operator==(const TransitionStep&, const TransitionStep&) = default;
};

// The animator: each step in order writes from + (to - from) * t; a later step for the same
// property wins; properties without a step keep the values the element was built with.
struct TooltipTransition {
    std::vector<TransitionStep> steps;

    kui::StyleRefinement apply(kui::StyleRefinement style, float t) const;

    template <class E>
    E operator()(E element, float t) const {
        element.style() = apply(std::move(element.style()), t);
        return element;
    }
};

struct Transition {
    std::vector<TransitionStep> steps;
    std::shared_ptr<const kui::Easing> easing;
    kui::Duration duration{};
};

// 1 - (1 - t)^3, with t clamped to 0..1.
float ease_out_cubic(float t);
// Progress held to 0..1 (NaN passes through), then a cubic ease in and out: 4t^3 up to the
// middle, 1 - (2 - 2t)^3 / 2 after it.
float ease_in_out_cubic(float t);
// How many video frames a frame step passes for a step index 0..15: index i gives i + 1; an index
// past the table gives the last entry.
std::uint16_t video_step_lookup(std::size_t index);

Transition transition_new(kui::Duration duration);
Transition transition_opacity(Transition transition, float from, float to);
Transition transition_height(Transition transition, float from, float to);

template <class E>
kui::AnimationElement<E> with_transition(E element, kui::ElementId id, Transition transition) {
    std::shared_ptr<const kui::Easing> easing = transition.easing;
    kui::Animation animation(transition.duration);
    animation.easing = [easing](float t) { return (*easing)(t); };
    return kui::with_animation(std::move(element), std::move(id), std::move(animation),
                               TooltipTransition{std::move(transition.steps)});
}

}  // namespace orsolt::ui
