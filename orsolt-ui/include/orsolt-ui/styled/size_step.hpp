#pragma once
// The size shared by the kit's icon, button, text input and number input: either a size in
// pixels, or one of four steps that each component maps to its own geometry tokens.

#include <cstdint>

namespace orsolt::ui {

struct SizeStep {
    enum class Kind : std::uint8_t { pixels = 0, xsmall = 1, small = 2, medium = 3, large = 4 };
    Kind kind = Kind::medium;
    float pixels = 0;  // read only for Kind::pixels

    static SizeStep px(float size) { return {Kind::pixels, size}; }
    static SizeStep xsmall() { return {Kind::xsmall, 0}; }
    static SizeStep small() { return {Kind::small, 0}; }
    static SizeStep medium() { return {Kind::medium, 0}; }
    static SizeStep large() { return {Kind::large, 0}; }
    friend bool operator==(const SizeStep&, const SizeStep&) = default;
};

}  // namespace orsolt::ui
