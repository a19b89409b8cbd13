#pragma once
// What the text system keeps for one text in one look: the unwrapped lines, and the lines at a
// few recent wrap widths. A flex layout measures a text at its min-content, max-content and
// definite widths, and the paint wraps it at its final width; these few slots hold them all.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/text_system.hpp"

namespace kui::detail {

struct TextShapes {
    // Widths below the unwrapped width kept at once; the oldest gives way to a new one.
    static constexpr std::size_t wrap_slots = 3;
    struct Slot {
        Pixels wrap_width = 0;
        std::shared_ptr<const WrappedText> text;
    };

    std::string text;
    Pixels font_size = 0;
    std::vector<TextRun> runs;
    std::shared_ptr<const WrappedText> unwrapped;
    std::array<Slot, wrap_slots> slots;
    std::uint8_t next_slot = 0;
    std::uint64_t frame = 0;
};

// Shapes are kept by this hash of the text and its font size, and told apart by their runs
// (which cover the text exactly) in shapes_are_for.
std::uint64_t text_shapes_hash(std::string_view text, float font_size);
bool shapes_are_for(const TextShapes& shapes, std::string_view text, float font_size,
                    std::span<const TextRun> runs);

}  // namespace kui::detail
