#pragma once
// What the text system keeps for one text in one look: the unwrapped lines, and the lines at a
// few recent wrap widths. A flex layout measures a text at its min-content, max-content and
// definite widths, and the paint wraps it at its final width; these few slots hold them all.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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

}  // namespace kui::detail
