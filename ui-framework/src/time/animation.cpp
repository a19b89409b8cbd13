/*
 * Turns the time since an animation's start into an eased progress and a done flag.
 */
#include "ui-framework/animation.hpp"

#include <algorithm>
#include <cmath>

namespace kui {

float linear(float t) {
    return t;
}
float ease_in_out(float t) {
    return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
}

AnimationProgress animation_progress(const Animation& animation, Instant start, Instant now) {
    double elapsed = std::chrono::duration<double>(now - start).count();
    double total = std::chrono::duration<double>(animation.duration).count();
    // Avoids dividing by zero: a one-shot animation ends at once.
    if (total <= 0)
        return {animation.easing(1), !animation.repeat};
    double t = elapsed / total;
    bool done = false;
    if (animation.repeat) {
        // Keeps the fraction of the current round: 2.25 becomes 0.25, never done.
        t = t - std::floor(t);
    } else if (t >= 1) {
        t = 1;
        done = true;
    }
    return {animation.easing(static_cast<float>(std::clamp(t, 0.0, 1.0))), done};
}

}  // namespace kui
