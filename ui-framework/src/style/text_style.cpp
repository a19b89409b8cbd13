/*
 * Does for text what the box style code does for its fields: merges partial text styles, later
 * values winning, and resolves them onto a complete TextStyle. The take helper is repeated because
 * the other one is local to its own source file.
 */
#include "ui-framework/text_style.hpp"

namespace kui {

namespace {

template <class T>
void take(std::optional<T>& into, const std::optional<T>& later) {
    if (later)
        into = later;
}

}  // namespace

void TextStyleRefinement::refine(const TextStyleRefinement& later) {
    take(font_family, later.font_family);
    take(font_weight, later.font_weight);
    take(font_style, later.font_style);
    take(font_size, later.font_size);
    take(line_height, later.line_height);
    take(color, later.color);
    take(align, later.align);
    take(white_space, later.white_space);
    take(overflow, later.overflow);
    take(underline, later.underline);
    take(underline_color, later.underline_color);
}

// Tests presence, not value, so a field set to zero still counts. A new field must be added here
// too, or a refinement holding nothing else would report itself empty.
bool TextStyleRefinement::empty() const {
    return !font_family && !font_weight && !font_style && !font_size && !line_height && !color &&
           !align && !white_space && !overflow && !underline && !underline_color;
}

TextStyle refined(TextStyle base, const TextStyleRefinement& r) {
    if (r.font_family)
        base.font.family = *r.font_family;
    if (r.font_weight)
        base.font.weight = *r.font_weight;
    if (r.font_style)
        base.font.style = *r.font_style;
    if (r.font_size)
        base.font_size = *r.font_size;
    // Independent of the size above: refining font_size alone keeps the base line_height.
    if (r.line_height)
        base.line_height = *r.line_height;
    if (r.color)
        base.color = *r.color;
    if (r.align)
        base.align = *r.align;
    if (r.white_space)
        base.white_space = *r.white_space;
    if (r.overflow)
        base.overflow = *r.overflow;
    if (r.underline)
        base.underline = *r.underline;
    // Setting a colour alone leaves base.underline unchanged.
    if (r.underline_color)
        base.underline_color = *r.underline_color;
    return base;
}

}  // namespace kui
