#pragma once
// The kit's size value, shared by lists, icons and buttons: explicit pixels or one of four steps,
// medium unless set. Each component maps the steps to its own geometry tokens.

namespace orsolt::ui {

struct ComponentSize {
    enum class Kind { pixels, extra_small, small, medium, large };
    Kind kind = Kind::medium;
    float pixels = 0;  // read only for Kind::pixels

    static ComponentSize of_pixels(float px) { return {Kind::pixels, px}; }
    static ComponentSize small() { return {Kind::small, 0}; }
    friend bool operator==(const ComponentSize&, const ComponentSize&) = default;
};

}  // namespace orsolt::ui
