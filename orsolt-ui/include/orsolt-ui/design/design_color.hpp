#pragma once
// Colour texts of the design tokens: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", or a name ("black",
// "white", "transparent" or a colour token of the active mode) with an optional "/opacity" in
// percent.

#include "orsolt-ui/design/design_tokens.hpp"

#include "ui-framework/color.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui::design {

std::expected<kui::Hsla, std::string> parse_design_color(std::string_view text);
// The hex form alone: white space at both ends is dropped, then "#" and 3, 4, 6 or 8 digits.
std::expected<kui::Hsla, std::string> parse_hex_color(std::string_view text);

// As parse_design_color for texts of the compiled-in document: a failure stops the program.
kui::Hsla embedded_design_color(std::string_view text);
std::vector<kui::Hsla> embedded_design_colors(const std::vector<std::string>& texts);

// The colour of the token `name` in `set`; "transparent" is (0, 0, 0, 0); nothing for other names.
std::optional<kui::Hsla> token_set_color(const DesignTokens& set, std::string_view name);

}  // namespace orsolt::ui::design
