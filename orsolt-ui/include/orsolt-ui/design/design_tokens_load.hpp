#pragma once
// Reading the design token document, with the overrides of a colour-vision mode merged in.

#include "orsolt-ui/design/color_vision.hpp"
#include "orsolt-ui/design/design_tokens.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orsolt::ui::design {

// Reads `text` as a design token document for `mode`; the error is the reader's message.
std::expected<DesignTokens, std::string> read_design_tokens(std::string_view text,
                                                            ColorVision mode);

// The compiled-in document for `mode`. A document that cannot be read stops the program.
DesignTokens design_tokens_load(ColorVision mode);

}  // namespace orsolt::ui::design
