/*
 * Works out how a notification card looks at one moment of its entry or exit, by writing position,
 * opacity and shadow into the style it is given. An entering card slides in vertically while it
 * fades in; a closing one fades out while it moves off, sideways for placements 0 to 3. Nothing is
 * kept between calls, so the result depends only on the settings, the style and t.
 */
#include "orsolt-ui/animation/notification_slide.hpp"

namespace orsolt::ui {

namespace {

// The share of the entry after which the card casts its shadow.
constexpr float shadow_from = 0.85f;

bool enters_from_above(std::uint8_t placement) {
    return placement == 0 || placement == 1 || placement == 4;
}
bool enters_from_below(std::uint8_t placement) {
    return placement == 2 || placement == 3 || placement == 5;
}

}  // namespace

kui::StyleRefinement NotificationSlide::apply(kui::StyleRefinement style, float t) const {
    // Without animation the end state applies at once: an entering card is in place and opaque, a
    // closing one fully transparent.
    float p = animate ? t : 1.f;
    if (!closing) {
        // The offset shrinks to zero as p reaches 1. With a distance of 40 and p at 0.25 it is 30,
        // so placement 0 gets a top of -30 and an opacity of 0.25.
        float offset = (1 - p) * distance;
        float top = enters_from_above(placement)   ? -offset
                    : enters_from_below(placement) ? offset
                                                   : 0.f;
        style.inset_value.top = kui::Length(kui::px(top));
        style.opacity_value = p;
        // From 0.85 on, the shadows already in the style are left as they are; before that an
        // empty list replaces them.
        if (p < shadow_from)
            style.box_shadows = std::vector<kui::BoxShadow>{};
        return style;
    }
    style.opacity_value = 1 - p;
    style.box_shadows = std::vector<kui::BoxShadow>{};
    // Grows from zero, the reverse of the entry: a distance of 40 and p at 0.25 give 10, at
    // opacity 0.75.
    float away = p * distance;
    switch (placement) {
        case 0:
        case 2:
            style.inset_value.left = kui::Length(kui::px(-away));
            break;
        case 1:
        case 3:
            style.inset_value.left = kui::Length(kui::px(away));
            break;
        case 4:
            style.inset_value.top = kui::Length(kui::px(-away));
            break;
        case 5:
            style.inset_value.top = kui::Length(kui::px(away));
            break;
        default:
            break;  // fades only
    }
    return style;
}

}  // namespace orsolt::ui
