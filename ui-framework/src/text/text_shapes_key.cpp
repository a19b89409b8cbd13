// Finding a text's shapes again: a hash of the text and its size, and a comparison of the text,
// the size and the runs. Building a key string of them all for every text of every frame cost
// more than the search it served; texts alike but for their runs are few.

#include <bit>
#include <functional>

#include "text/text_shapes.hpp"

namespace kui::detail {

namespace {

std::uint64_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Colours compare by their bits, as the hash reads them.
bool same_color(const Hsla& a, const Hsla& b) {
    return bits(a.h) == bits(b.h) && bits(a.s) == bits(b.s) && bits(a.l) == bits(b.l) &&
           bits(a.a) == bits(b.a);
}

// Most runs name the one default family: the same storage is the same family.
bool same_font(const Font& a, const Font& b) {
    return a.weight == b.weight && a.style == b.style &&
           (a.family.shares_storage_with(b.family) || a.family == b.family);
}

bool same_run(const TextRun& a, const TextRun& b) {
    if (a.len != b.len || !same_font(a.font, b.font) || !same_color(a.color, b.color) ||
        a.underline != b.underline ||
        a.underline_color.has_value() != b.underline_color.has_value())
        return false;
    return !a.underline_color || same_color(*a.underline_color, *b.underline_color);
}

}  // namespace

std::uint64_t text_shapes_hash(std::string_view text, float font_size) {
    return std::hash<std::string_view>{}(text) ^ bits(font_size) * 0x9e3779b97f4a7c15ull;
}

bool shapes_are_for(const TextShapes& shapes, std::string_view text, float font_size,
                    std::span<const TextRun> runs) {
    if (shapes.text != text || bits(shapes.font_size) != bits(font_size) ||
        shapes.runs.size() != runs.size())
        return false;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!same_run(shapes.runs[i], runs[i]))
            return false;
    return true;
}

}  // namespace kui::detail
