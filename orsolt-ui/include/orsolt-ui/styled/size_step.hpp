#pragma once
// The kit's five-kind size shared by icons, buttons and text and number inputs: kind 0 carries a
// size in pixels, kinds 1 to 4 are steps each component maps to its own geometry tokens.

#include <cstdint>

namespace orsolt::ui {

struct SizeStep {
    std::uint8_t kind = 3;
    float pixels = 0;  // read for kind 0 only
    static SizeStep px(float size) { return {0, size}; }
    static SizeStep step(std::uint8_t kind) { return {kind, 0}; }
    friend bool operator==(const SizeStep&, const SizeStep&) = default;
};

}  // namespace orsolt::ui
