#pragma once
// The code editor's colours: the editor surface, five status tones and one optional text style
// per syntax capture name, read from the "syntax" member of the design token document.

#include "ui-framework/color.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui {

inline constexpr std::array<std::string_view, 7> editor_color_keys = {
    "editor.background",        "editor.foreground",         "editor.active_line.background",
    "editor.line_number",       "editor.active_line_number", "editor.invisible",
    "editor.gutter.background",
};

inline constexpr std::array<std::string_view, 15> status_color_keys = {
    "error", "error.background", "error.border", "warning", "warning.background", "warning.border",
    "info",  "info.background",  "info.border",  "success", "success.background", "success.border",
    "hint",  "hint.background",  "hint.border",
};

inline constexpr std::array<std::string_view, 41> syntax_capture_names = {
    "attribute",
    "boolean",
    "comment",
    "comment.doc",
    "constant",
    "constructor",
    "embedded",
    "emphasis",
    "emphasis.strong",
    "enum",
    "function",
    "hint",
    "keyword",
    "label",
    "link_text",
    "link_uri",
    "number",
    "operator",
    "predictive",
    "preproc",
    "primary",
    "property",
    "punctuation",
    "punctuation.bracket",
    "punctuation.delimiter",
    "punctuation.list_marker",
    "punctuation.special",
    "string",
    "string.escape",
    "string.regex",
    "string.special",
    "string.special.symbol",
    "tag",
    "tag.doctype",
    "text.code.span",
    "text.literal",
    "title",
    "type",
    "variable",
    "variable.special",
    "variant",
};

enum class ThemeFontStyle { normal, italic, underline };

struct ThemeStyle {
    std::optional<kui::Hsla> color;
    std::optional<ThemeFontStyle> font_style;
    std::optional<std::uint16_t> font_weight;
    friend bool operator==(const ThemeStyle&, const ThemeStyle&) = default;

    static std::expected<ThemeStyle, std::string> from_json_value(
        const nlohmann::ordered_json& value);
};

struct SyntaxColors {
    std::array<std::optional<ThemeStyle>, syntax_capture_names.size()> styles;
    friend bool operator==(const SyntaxColors&, const SyntaxColors&) = default;

    // The style of a capture name; null for names that are none of the 41.
    const std::optional<ThemeStyle>* find(std::string_view capture) const;
    static std::expected<SyntaxColors, std::string> from_json_value(
        const nlohmann::ordered_json& value);
};

struct StatusColors {
    std::array<std::optional<kui::Hsla>, status_color_keys.size()> colors;
    friend bool operator==(const StatusColors&, const StatusColors&) = default;
};

struct HighlightThemeStyle {
    std::array<std::optional<kui::Hsla>, editor_color_keys.size()> editor;
    StatusColors status;
    SyntaxColors syntax;
    friend bool operator==(const HighlightThemeStyle&, const HighlightThemeStyle&) = default;

    static std::expected<HighlightThemeStyle, std::string> from_json_value(
        const nlohmann::ordered_json& value);
};

struct HighlightTheme {
    std::string name;
    std::uint8_t mode = 1;
    HighlightThemeStyle style;

    // The style of a capture, falling back to the part before its first full stop while the
    // name has none; an underline font style is drawn as normal.
    std::optional<ThemeStyle> capture_style(std::string_view capture) const;
};

// Reads the highlight theme out of a design token document text.
std::expected<HighlightTheme, std::string> read_highlight_theme(std::string_view document);
// The kit's one built-in highlight theme, built on first use from the compiled-in document.
std::shared_ptr<const HighlightTheme> registry_highlight_theme();

}  // namespace orsolt::ui
