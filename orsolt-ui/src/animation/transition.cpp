/*
 * Holds the arithmetic of the kit's transitions: easing curves that bend progress, helpers that
 * build a Transition step by step, and the code that turns a list of steps into style values. A
 * transition starts empty with an easing and a duration, and each helper appends one property with
 * its start and end value.
 */
#include "orsolt-ui/animation/transition.hpp"

#include <algorithm>
#include <array>

namespace orsolt::ui {

kui::StyleRefinement TooltipTransition::apply(kui::StyleRefinement style, float t) const {
    for (const TransitionStep& step : steps) {
        // Straight-line blend: from 8 to 0 at t = 0.25 gives 6. t is not clamped here, so a value
        // outside 0 to 1 overshoots the ends. When two steps name the same property, the later one
        // wins.
        float value = step.from + (step.to - step.from) * t;
        switch (step.property) {
            case TransitionProperty::top:
                style.inset_value.top = kui::Length(kui::px(value));
                break;
            case TransitionProperty::left:
                style.inset_value.left = kui::Length(kui::px(value));
                break;
            case TransitionProperty::opacity:
                style.opacity_value = value;
                break;
            case TransitionProperty::width:
                style.size_value.width = kui::Length(kui::px(value));
                break;
            case TransitionProperty::height:
                style.size_value.height = kui::Length(kui::px(value));
                break;
        }
    }
    return style;
}

// Fast at first, slow at the end: t = 0.5 already gives 0.875.
float ease_out_cubic(float t) {
    float u = 1 - std::clamp(t, 0.f, 1.f);
    return 1 - u * u * u;
}

std::uint16_t video_step_lookup(std::size_t index) {
    static constexpr std::array<std::uint16_t, 16> frames = {1, 2,  3,  4,  5,  6,  7,  8,
                                                             9, 10, 11, 12, 13, 14, 15, 16};
    // An index past the table stays on the last entry: 0 gives 1, 15 gives 16, and so does 40.
    return frames[std::min(index, frames.size() - 1)];
}

float ease_in_out_cubic(float t) {
    // max then min, written so that a NaN fails both comparisons and passes through
    if (t < 0.f)
        t = 0.f;
    if (t > 1.f)
        t = 1.f;
    // The halves meet at 0.5, where both formulas give 0.5. For example, 0.25 gives 0.0625 and
    // 0.75 gives 0.9375.
    if (t < 0.5f)
        return 4.f * t * t * t;
    const float b = 2.f - (t + t);
    return (b * b * b) * -0.5f + 1.f;
}

Transition transition_new(kui::Duration duration) {
    return Transition{{}, std::make_shared<const kui::Easing>(ease_out_cubic), duration};
}

// Takes the transition by value and returns it extended, so calls can be nested to animate several
// properties.
Transition transition_opacity(Transition transition, float from, float to) {
    transition.steps.push_back({TransitionProperty::opacity, from, to});
    return transition;
}

Transition transition_height(Transition transition, float from, float to) {
    transition.steps.push_back({TransitionProperty::height, from, to});
    return transition;
}

}  // namespace orsolt::ui
