#pragma once
// How a notification card moves while it enters and leaves: an animator that restyles the card's
// base style (insets, opacity, shadows) for the eased progress of its animation. Placement codes:
// 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 top centre, 5 bottom centre.

#include "ui-framework/style.hpp"

#include <cstdint>

namespace orsolt::ui {

struct NotificationSlide {
    float distance = 0;  // pixels
    std::uint8_t placement = 1;
    bool animate = true;  // false where motion is to be avoided: the last frame at once
    bool closing = false;

    // Entering, a card slides in vertically and fades in, casting no shadow until the last 15 %;
    // leaving, it fades out without shadow and moves out to its side (up or down for the centre).
    kui::StyleRefinement apply(kui::StyleRefinement style, float t) const;

    template <class E>
    E operator()(E element, float t) const {
        element.style() = apply(std::move(element.style()), t);
        return element;
    }
};

}  // namespace orsolt::ui
