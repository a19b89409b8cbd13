/*
 * Nests three value types so that a size stays as written until the rem size and the containing
 * size are known. Resolving starts at DefiniteLength, which hands absolute values on to
 * AbsoluteLength; Length has no resolve of its own, so callers test is_auto first.
 */
#pragma once
// Lengths as styles state them: absolute (pixels or rems, resolved with the window's rem size),
// a fraction of the parent's size, or auto.

#include "ui-framework/geometry.hpp"

namespace kui {

struct AbsoluteLength {
    enum class Unit { pixels, rems } unit = Unit::pixels;
    float value = 0;

    Pixels to_pixels(Pixels rem_size) const {
        return unit == Unit::rems ? value * rem_size : value;
    }
    // Compares as written, not as resolved: rems(1) differs from px(16) even when a rem is 16
    // pixels.
    friend bool operator==(const AbsoluteLength&, const AbsoluteLength&) = default;
};

// An absolute length or a fraction of the containing size.
struct DefiniteLength {
    enum class Kind { absolute, fraction } kind = Kind::absolute;
    AbsoluteLength absolute;
    float fraction = 0;

    DefiniteLength() = default;
    DefiniteLength(AbsoluteLength a) : absolute(a) {}
    static DefiniteLength of_fraction(float f) {
        DefiniteLength d;
        d.kind = Kind::fraction;
        d.fraction = f;
        return d;
    }
    // The fraction is not clamped: percent(150) of a containing 200 gives 300.
    Pixels resolve(Pixels rem_size, Pixels containing) const {
        return kind == Kind::fraction ? fraction * containing : absolute.to_pixels(rem_size);
    }
    friend bool operator==(const DefiniteLength&, const DefiniteLength&) = default;
};

struct Length {
    // While this is true, definite still resolves, to 0 pixels by default, just like px(0).
    bool is_auto = true;
    DefiniteLength definite;

    Length() = default;
    Length(DefiniteLength d) : is_auto(false), definite(d) {}
    // Lets px(4) become a Length implicitly, since C++ won't chain two user-defined conversions
    // through DefiniteLength.
    Length(AbsoluteLength a) : is_auto(false), definite(a) {}
    static Length auto_length() { return {}; }
    friend bool operator==(const Length&, const Length&) = default;
};

inline AbsoluteLength px(float v) {
    return {AbsoluteLength::Unit::pixels, v};
}
inline AbsoluteLength rems(float v) {
    return {AbsoluteLength::Unit::rems, v};
}
inline DefiniteLength relative(float fraction) {
    return DefiniteLength::of_fraction(fraction);
}
// Takes 50 for a half, where relative takes 0.5.
inline DefiniteLength percent(float p) {
    return DefiniteLength::of_fraction(p / 100.f);
}
inline Length auto_length() {
    return Length::auto_length();
}

}  // namespace kui
