#pragma once
// Colours are held as HSLA (hue as a fraction of a full turn, saturation, lightness and alpha, all
// in 0..1), the form the theme works in; painting converts to RGBA.

#include <cstdint>

namespace kui {

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;

    bool is_transparent() const { return a <= 0; }
    // The same colour with its alpha multiplied by `factor` (clamped to 0..1).
    Hsla opacity(float factor) const;
    Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
    friend bool operator==(const Hsla&, const Hsla&) = default;
};

Hsla hsla(float h, float s, float l, float a);
inline Hsla transparent_black() {
    return {0, 0, 0, 0};
}
inline Hsla black() {
    return {0, 0, 0, 1};
}
inline Hsla white() {
    return {0, 0, 1, 1};
}

// 0xRRGGBB, opaque.
Hsla rgb(std::uint32_t hex);

// Standard RGB-to-HSL rule in single precision: l = (max + min) / 2; saturation 0 at l = 0 or 1,
// else d / 2l below one half and d / (2 - 2l) from it; hue by the largest channel, in [0, 1).
Hsla to_hsla(Rgba c);
Rgba to_rgba(Hsla c);

// Source-over compositing of `top` onto `bottom`.
Hsla blend(Hsla bottom, Hsla top);

}  // namespace kui
