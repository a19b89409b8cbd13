/*
 * Converts colours between packed RGB, RGBA and HSLA, and blends one over another. Hue is a
 * fraction of a full turn, from 0 to 1, not degrees. Blending mixes in RGBA and converts the
 * result back.
 */
#include "ui-framework/color.hpp"

#include <algorithm>
#include <cmath>

namespace kui {

namespace {

float channel(std::uint32_t hex, int shift) {
    return static_cast<float>((hex >> shift) & 0xff) / 255.f;
}

// One wrap each way is enough for a hue from 0 to 1 shifted by at most a third.
float hue_to_rgb(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.f / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.f / 2)
        return q;
    if (t < 2.f / 3)
        return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
}

}  // namespace

Hsla Hsla::opacity(float factor) const {
    return {h, s, l, std::clamp(a * factor, 0.f, 1.f)};
}

Hsla hsla(float h, float s, float l, float a) {
    return {std::clamp(h, 0.f, 1.f), std::clamp(s, 0.f, 1.f), std::clamp(l, 0.f, 1.f),
            std::clamp(a, 0.f, 1.f)};
}

// For 0xff8000 the channels are 1, 0.502 and 0, giving a hue of about 0.084, saturation 1 and
// lightness 0.5.
Hsla rgb(std::uint32_t hex) {
    return to_hsla({channel(hex, 16), channel(hex, 8), channel(hex, 0), 1.f});
}

Hsla to_hsla(Rgba c) {
    float max = std::max({c.r, c.g, c.b});
    float min = std::min({c.r, c.g, c.b});
    float l = (max + min) / 2;
    float d = max - min;
    float s = 0;
    // Black and white would divide by zero here; they keep saturation 0.
    if (l != 0 && l != 1)
        s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d != 0) {
        if (max == c.r) {
            float m = std::fmod((c.g - c.b) / d, 6.f);
            // Negative when blue exceeds green: red 1, green 0, blue 0.5 gives -0.5, which becomes
            // 5.5 and a hue of about 0.917.
            if (m < 0)
                m += 6;
            h = m / 6;
        } else if (max == c.g) {
            h = ((c.b - c.r) / d + 2) / 6;
        } else {
            h = ((c.r - c.g) / d + 4) / 6;
        }
    }
    return {h, s, l, c.a};
}

Rgba to_rgba(Hsla c) {
    if (c.s == 0)
        return {c.l, c.l, c.l, c.a};
    float q = c.l < 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    float p = 2 * c.l - q;
    return {std::clamp(hue_to_rgb(p, q, c.h + 1.f / 3), 0.f, 1.f),
            std::clamp(hue_to_rgb(p, q, c.h), 0.f, 1.f),
            std::clamp(hue_to_rgb(p, q, c.h - 1.f / 3), 0.f, 1.f), c.a};
}

Hsla blend(Hsla bottom, Hsla top) {
    if (top.a >= 1)
        return top;
    if (top.a <= 0)
        return bottom;
    Rgba b = to_rgba(bottom);
    Rgba t = to_rgba(top);
    float a = t.a + b.a * (1 - t.a);
    if (a <= 0)
        return transparent_black();
    // Weighted by alpha, then divided by the combined alpha: half-opaque white over opaque black
    // gives 0.5 in each channel at alpha 1.
    auto mix = [&](float tc, float bc) { return (tc * t.a + bc * b.a * (1 - t.a)) / a; };
    return to_hsla({mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), a});
}

}  // namespace kui
