/*
 * Turns colour texts into HSLA values. A text starting with '#' is read as hex; other texts are a
 * name with an optional '/' and opacity in percent. Names that are not built in are looked up in
 * the design tokens, and the text found there goes through parse_design_color again, so tokens can
 * build on each other. The parse functions return errors as text, while the embedded ones treat a
 * bad text as fatal.
 */
#include "orsolt-ui/design/design_color.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/fatal.hpp"

#include <charconv>
#include <cmath>

namespace orsolt::ui::design {

namespace {

// A token text may name another token; a chain this deep can only be a loop.
constexpr int max_name_depth = 8;
// Counts the name lookups nested on this thread, so parsing on another thread does not use up the
// limit.
thread_local int name_depth = 0;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// In UTF-8, the bytes after the first of a multi-byte character have 10 as their top bits.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::expected<kui::Hsla, std::string> parse_hex(std::string_view text) {
    const std::string shape_error = "invalid RGBA hex color: '" + std::string(text) +
                                    "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
    std::string_view hex = trim(text);
    if (hex.empty() || hex.front() != '#')
        return std::unexpected(shape_error);
    hex.remove_prefix(1);
    // Counts bytes, not characters, so a text with non-ASCII characters can still pass the length
    // test and is caught in the loop.
    std::size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return std::unexpected(shape_error);
    const std::size_t width = n <= 4 ? 1 : 2;
    const bool short_form = width == 1;
    const char* names = "rgba";
    // Alpha stays 1 for the three- and six-digit forms.
    float channel[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < n / width; ++i) {
        std::size_t begin = i * width;
        std::size_t end = begin + width;
        // True when a character crosses either end of this channel's digits. In "#éa" the two
        // bytes of é fall into the red and green digits, so red is reported.
        bool splits = is_continuation(static_cast<unsigned char>(hex[begin])) ||
                      (end < n && is_continuation(static_cast<unsigned char>(hex[end])));
        if (splits) {
            std::string form = i < 3 ? (short_form ? "#rgb/#rgba" : "#rrggbb/#rrggbbaa")
                                     : (short_form ? "#rgba" : "#rrggbbaa");
            return std::unexpected(
                "invalid unicode characters in color: " + std::string(1, names[i]) +
                " component of " + form + " for value: '" + std::string(text) + "'");
        }
        int value = 0;
        for (std::size_t k = begin; k < end; ++k) {
            int d = hex_value(hex[k]);
            if (d < 0)
                return std::unexpected(std::string("invalid digit found in string"));
            value = value * 16 + d;
        }
        // One digit stands for the same digit doubled: 8 becomes 8 * 17 = 136, which is 0x88, and
        // f becomes 255.
        if (short_form)
            value *= 17;
        channel[i] = static_cast<float>(value) / 255.f;
    }
    return kui::to_hsla({channel[0], channel[1], channel[2], channel[3]});
}

std::expected<float, std::string> parse_opacity(std::string_view text) {
    if (text.empty())
        return std::unexpected(std::string("cannot parse float from empty string"));
    // std::from_chars does not accept a leading plus, so it is taken off first. A lone "+" then
    // leaves nothing and fails, and "50%" fails because the number must reach the end of the text.
    std::string_view digits = text;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return std::unexpected(std::string("invalid float literal"));
    return value;
}

// The built-in names are tested first, so a token with one of these names is not reached from
// here.
std::expected<kui::Hsla, std::string> named_color(std::string_view name) {
    if (name == "black")
        return kui::to_hsla({0, 0, 0, 1});
    if (name == "white")
        return kui::to_hsla({1, 1, 1, 1});
    if (name == "transparent")
        return kui::Hsla{0, 0, 0, 0};
    // Eight nested lookups are allowed and the ninth fails, so two tokens that name each other end
    // in an error instead of endless recursion.
    if (name_depth >= max_name_depth)
        return std::unexpected("design color names itself in a loop: " + std::string(name));
    ++name_depth;
    const std::string* member = design_tokens().colors.find(name);
    std::expected<kui::Hsla, std::string> out =
        member ? parse_design_color(*member)
               : std::unexpected("Unknown design color: " + std::string(name));
    // Reached after a failed parse as well, since errors come back as values; otherwise failures
    // would use up the depth for later calls.
    --name_depth;
    return out;
}

// Opacity multiplies the alpha the name already has: if "shade" stands for "black/40", then
// "shade/50" gives 0.4 * 0.5 = 0.2. The text splits at the first slash, so a second one makes the
// opacity invalid.
std::expected<kui::Hsla, std::string> parse_named(std::string_view text) {
    auto slash = text.find('/');
    std::string_view name = text.substr(0, slash);
    auto color = named_color(name);
    if (!color || slash == std::string_view::npos)
        return color;
    auto opacity = parse_opacity(text.substr(slash + 1));
    if (!opacity)
        return std::unexpected(opacity.error());
    // Written as a negation so that NaN, which std::from_chars can produce, is refused too.
    if (!(*opacity >= 0 && *opacity <= 100))
        return std::unexpected(std::string("Color opacity must be 0..100"));
    color->a *= *opacity / 100.f;
    return color;
}

}  // namespace

std::expected<kui::Hsla, std::string> parse_hex_color(std::string_view text) {
    return parse_hex(text);
}

std::expected<kui::Hsla, std::string> parse_design_color(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        return parse_hex(text);
    return parse_named(text);
}

kui::Hsla embedded_design_color(std::string_view text) {
    auto color = parse_design_color(text);
    if (!color)
        kui::fatal("valid embedded design color: " + color.error());
    return *color;
}

std::vector<kui::Hsla> embedded_design_colors(const std::vector<std::string>& texts) {
    std::vector<kui::Hsla> out;
    out.reserve(texts.size());
    for (const auto& text : texts)
        out.push_back(embedded_design_color(text));
    return out;
}

// A name not in the set gives no value, but a bad text under a known name is fatal. The name is
// looked up whole: an opacity suffix is not split off.
std::optional<kui::Hsla> token_set_color(const DesignTokens& set, std::string_view name) {
    if (name == "transparent")
        return kui::Hsla{0, 0, 0, 0};
    const std::string* text = set.colors.find(name);
    if (!text)
        return std::nullopt;
    return embedded_design_color(*text);
}

}  // namespace orsolt::ui::design
