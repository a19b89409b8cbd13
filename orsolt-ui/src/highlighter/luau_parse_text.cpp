#include "highlighter/luau_parse_text.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// The level of a long bracket opening at `at` ("[[" is 0, "[==[" is 2), or -1.
int long_bracket_level(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '[')
        return -1;
    std::size_t i = at + 1;
    while (i < text.size() && text[i] == '=')
        ++i;
    if (i < text.size() && text[i] == '[')
        return static_cast<int>(i - at - 1);
    return -1;
}

std::size_t skip_long_bracket(std::string_view text, std::size_t at, int level) {
    const std::string close = "]" + std::string(static_cast<std::size_t>(level), '=') + "]";
    const auto end = text.find(close, at + static_cast<std::size_t>(level) + 2);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

std::size_t skip_quoted(std::string_view text, std::size_t at) {
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == quote || text[i] == '\n') {
            return i + 1;
        }
    }
    return text.size();
}

// The length of a compound assignment operator at `at` ("+=", "//=", "..=", ...), or 0.
std::size_t compound_operator_length(std::string_view text, std::size_t at) {
    const auto char_at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const char c = text[at];
    const char next = char_at(at + 1);
    if ((c == '/' || c == '.') && next == c && char_at(at + 2) == '=')
        return 3;
    if (next != '=')
        return 0;
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
            return 2;
        default:
            return 0;
    }
}

SyntaxPoint point_of(std::string_view text, std::size_t offset) {
    const auto head = text.substr(0, offset);
    const auto row = static_cast<std::uint32_t>(std::ranges::count(head, '\n'));
    const auto line_start = head.rfind('\n');
    const auto column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return {row, static_cast<std::uint32_t>(column)};
}

}  // namespace

std::string lua_parse_text(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const int level = long_bracket_level(text, i + 2);
            if (level >= 0) {
                i = skip_long_bracket(text, i + 2, level);
            } else {
                const auto end = text.find('\n', i);
                i = end == std::string_view::npos ? text.size() : end;
            }
        } else if (c == '"' || c == '\'') {
            i = skip_quoted(text, i);
        } else if (c == '`') {
            const std::size_t end = skip_quoted(text, i);
            const auto body = text.substr(i, end - i);
            // Spelled as a plain string when it holds nothing a plain string would end at.
            if (end <= text.size() && body.size() >= 2 && body.back() == '`' &&
                body.find('"') == std::string_view::npos) {
                out[i] = '"';
                out[end - 1] = '"';
            }
            i = end;
        } else if (const int level = long_bracket_level(text, i); level >= 0) {
            i = skip_long_bracket(text, i, level);
        } else if (const std::size_t length = compound_operator_length(text, i); length > 0) {
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), length - 1, ' ');
            i += length;
        } else {
            ++i;
        }
    }
    return out;
}

SyntaxEdit edit_between(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto old_end = before.size() - suffix;
    const auto new_end = after.size() - suffix;
    return SyntaxEdit{static_cast<std::uint32_t>(prefix),  static_cast<std::uint32_t>(old_end),
                      static_cast<std::uint32_t>(new_end), point_of(before, prefix),
                      point_of(before, old_end),           point_of(after, new_end)};
}

}  // namespace orsolt::ui
