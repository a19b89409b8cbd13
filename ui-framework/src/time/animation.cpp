#include "ui-framework/animation.hpp"

#include <algorithm>
#include <cmath>

namespace kui {

float linear(float t) {
    return t;
}
float quadratic(float t) {
    return t * t;
}
float ease_in_out(float t) {
    return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
}
Easing ease_out_quint() {
    return [](float t) { return 1 - std::pow(1 - t, 5.f); };
}
Easing bounce(Easing easing) {
    return [easing](float t) { return t < 0.5f ? easing(t * 2) : easing((1 - t) * 2); };
}
Easing pulsating_between(float min, float max) {
    return [min, max](float t) {
        float wave = (std::sin(t * 2 * 3.14159265f - 3.14159265f / 2) + 1) / 2;
        return min + (max - min) * wave;
    };
}

AnimationProgress animation_progress(const Animation& animation, Instant start, Instant now) {
    double elapsed = std::chrono::duration<double>(now - start).count();
    double total = std::chrono::duration<double>(animation.duration).count();
    if (total <= 0)
        return {animation.easing(1), !animation.repeat};
    double t = elapsed / total;
    bool done = false;
    if (animation.repeat) {
        t = t - std::floor(t);
    } else if (t >= 1) {
        t = 1;
        done = true;
    }
    return {animation.easing(static_cast<float>(std::clamp(t, 0.0, 1.0))), done};
}

}  // namespace kui
