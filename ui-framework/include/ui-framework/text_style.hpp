#pragma once
// The text style an element hands down to its descendants. Each element may refine it; unset
// properties keep the inherited value.

#include <cstdint>
#include <optional>

#include "ui-framework/color.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {

struct FontWeight {
    int value = 400;
    static constexpr int thin = 100;
    static constexpr int light = 300;
    static constexpr int normal = 400;
    static constexpr int medium = 500;
    static constexpr int semibold = 600;
    static constexpr int bold = 700;
    friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

enum class FontStyle : std::uint8_t { normal, italic };
enum class TextAlign : std::uint8_t { left, center, right };
enum class WhiteSpace : std::uint8_t { normal, nowrap };
enum class TextOverflow : std::uint8_t { clip, ellipsis };

// One string for every default font: a text style is made for every text of every frame, and
// copying this costs no allocation.
inline const SharedString& default_font_family() {
    static const SharedString family("Noto Sans");
    return family;
}

struct Font {
    SharedString family = default_font_family();
    FontWeight weight;
    FontStyle style = FontStyle::normal;
    friend bool operator==(const Font&, const Font&) = default;
};

struct TextStyle {
    Font font;
    AbsoluteLength font_size = rems(1);
    // A fraction is relative to the font size.
    DefiniteLength line_height = relative(1.3f);
    Hsla color = black();
    TextAlign align = TextAlign::left;
    WhiteSpace white_space = WhiteSpace::normal;
    TextOverflow overflow = TextOverflow::clip;
    bool underline = false;
    std::optional<Hsla> underline_color;

    Pixels font_size_px(Pixels rem_size) const { return font_size.to_pixels(rem_size); }
    Pixels line_height_px(Pixels rem_size) const {
        return line_height.resolve(rem_size, font_size_px(rem_size));
    }
};

struct TextStyleRefinement {
    std::optional<SharedString> font_family;
    std::optional<FontWeight> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<AbsoluteLength> font_size;
    std::optional<DefiniteLength> line_height;
    std::optional<Hsla> color;
    std::optional<TextAlign> align;
    std::optional<WhiteSpace> white_space;
    std::optional<TextOverflow> overflow;
    std::optional<bool> underline;
    std::optional<Hsla> underline_color;

    void refine(const TextStyleRefinement& later);
    bool empty() const;
};

// The inherited style with a refinement applied.
TextStyle refined(TextStyle base, const TextStyleRefinement& r);

}  // namespace kui
