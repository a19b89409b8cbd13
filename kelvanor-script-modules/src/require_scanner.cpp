/*
 * Walks a script's source from front to back and collects the literal arguments of its `require`
 * calls. Strings, comments and long brackets are stepped over as units, so a `require` written
 * inside one is not taken for a call. At the name itself the scanner looks ahead, over spaces and
 * comments, for one literal with or without parentheses. If none fits, scanning resumes just past
 * the name, so calls nested in the argument are still found.
 */
#include "kelvanor-script-modules/require_scanner.hpp"

#include <algorithm>
#include <optional>

namespace kelvanor::script_modules {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// The level of a long bracket: the number of "=" signs directly after `position`, 2 for "[==[".
std::size_t equals_after(std::string_view text, std::size_t position) {
    std::size_t count = 0;
    while (position + 1 + count < text.size() && text[position + 1 + count] == '=')
        ++count;
    return count;
}

// A lone "[", as in `t[1]`, or "[=" without a second "[" does not open one.
bool opens_long_bracket(std::string_view text, std::size_t position) {
    if (position >= text.size() || text[position] != '[')
        return false;
    std::size_t after = position + 1 + equals_after(text, position);
    return after < text.size() && text[after] == '[';
}

// Past a string in quotes or apostrophes: a backslash skips the next byte, a
// line feed ends the string without being consumed.
std::size_t skip_quoted(std::string_view text, std::size_t position) {
    char quote = text[position];
    std::size_t i = position + 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            // Skipping two bytes can step past the end after a final backslash; the loop then
            // stops and the text's size is returned instead of `i`.
            i += 2;
        } else if (c == quote) {
            return i + 1;
        } else if (c == '\n') {
            return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

// Unlike `skip_quoted`, this runs across line feeds to the next unescaped backquote; braces get no
// special handling.
std::size_t skip_backquoted(std::string_view text, std::size_t position) {
    std::size_t i = position + 1;
    while (i < text.size()) {
        if (text[i] == '\\')
            i += 2;
        else if (text[i] == '`')
            return i + 1;
        else
            ++i;
    }
    return text.size();
}

bool opens_comment(std::string_view text, std::size_t position) {
    return position + 1 < text.size() && text[position] == '-' && text[position + 1] == '-';
}

// Past a comment at `position` ("--"); nothing when a line comment reaches
// the end of the text.
std::optional<std::size_t> skip_comment(std::string_view text, std::size_t position) {
    std::size_t body = position + 2;
    // The bracket must follow the dashes directly; otherwise the comment ends with its line.
    if (opens_long_bracket(text, body))
        return skip_long_bracket(text, body);
    std::size_t line_end = text.find('\n', body);
    if (line_end == std::string_view::npos)
        return std::nullopt;
    return line_end + 1;
}

std::optional<std::size_t> skip_space_and_comments(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        if (is_space(text[i])) {
            ++i;
        } else if (opens_comment(text, i)) {
            auto next = skip_comment(text, i);
            if (!next)
                return std::nullopt;
            i = *next;
        } else {
            break;
        }
    }
    return i;
}

struct Literal {
    std::string text;
    std::size_t end = 0;
};

// A literal string without escapes at `i`.
std::optional<Literal> read_literal(std::string_view text, std::size_t i) {
    if (i >= text.size())
        return std::nullopt;
    char quote = text[i];
    if (quote == '"' || quote == '\'') {
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            char c = text[j];
            // An escape would have to be decoded to know the path, so such a string is refused
            // rather than returned raw.
            if (c == '\\' || c == '\n')
                return std::nullopt;
            if (c == quote)
                return Literal{std::string(text.substr(i + 1, j - i - 1)), j + 1};
        }
        return std::nullopt;
    }
    if (!opens_long_bracket(text, i))
        return std::nullopt;
    std::size_t level = equals_after(text, i);
    // For `[=[x]=]` at 0 the level is 1, the body starts at 3, the closing bracket is found at 4
    // and `end` is 7.
    std::size_t body = i + level + 2;
    std::string closing = "]" + std::string(level, '=') + "]";
    std::size_t close = text.find(closing, body);
    // An unclosed long bracket cannot compile; it is not collected.
    if (close == std::string_view::npos)
        return std::nullopt;
    return Literal{std::string(text.substr(body, close - body)), close + closing.size()};
}

// The call after the name "require" that ends at `i`.
std::optional<Literal> read_call(std::string_view text, std::size_t i) {
    auto at = skip_space_and_comments(text, i);
    if (!at)
        return std::nullopt;
    bool parenthesised = *at < text.size() && text[*at] == '(';
    if (parenthesised) {
        at = skip_space_and_comments(text, *at + 1);
        if (!at)
            return std::nullopt;
    }
    auto literal = read_literal(text, *at);
    if (!literal)
        return std::nullopt;
    if (parenthesised) {
        auto close = skip_space_and_comments(text, literal->end);
        // Requiring the parenthesis right after the literal refuses computed arguments such as
        // `require("a" .. b)`, whose first string is not the whole path.
        if (!close || *close >= text.size() || text[*close] != ')')
            return std::nullopt;
        literal->end = *close + 1;
    }
    return literal;
}

}  // namespace

std::size_t skip_long_bracket(std::string_view text, std::size_t position) {
    std::size_t level = equals_after(text, position);
    std::size_t after = position + 1 + level;
    if (after >= text.size() || text[after] != '[')
        return position + 1;
    // Only a closing bracket of the same level counts, so "]]" inside "[=[" is ordinary text.
    std::string closing = "]" + std::string(level, '=') + "]";
    std::size_t close = text.find(closing, after + 1);
    if (close == std::string_view::npos)
        return text.size();
    return close + closing.size();
}

std::vector<std::string> scan_require_paths(std::string_view source) {
    std::vector<std::string> paths;
    char last = ' ';
    std::size_t pos = 0;
    // Each branch moves `pos` forward by at least one byte, which is what ends the loop on
    // malformed source too.
    while (pos < source.size()) {
        char c = source[pos];
        if (c == '"' || c == '\'') {
            pos = skip_quoted(source, pos);
            last = '"';
        } else if (c == '`') {
            pos = skip_backquoted(source, pos);
            last = '"';
        } else if (opens_comment(source, pos)) {
            pos = skip_comment(source, pos).value_or(source.size());
        } else if (opens_long_bracket(source, pos)) {
            pos = skip_long_bracket(source, pos);
            last = '"';
        } else if (is_name_start(c)) {
            std::size_t end = pos;
            while (end < source.size() && is_name_char(source[end]))
                ++end;
            std::optional<Literal> call;
            if (source.substr(pos, end - pos) == "require" && last != '.' && last != ':')
                call = read_call(source, end);
            if (call) {
                // The linear search drops repeats while keeping the order of first appearance.
                if (std::find(paths.begin(), paths.end(), call->text) == paths.end())
                    paths.push_back(std::move(call->text));
                pos = call->end;
                last = ')';
            } else {
                // Only the name is consumed, so in `require(require("a"))` the outer call is
                // passed over and the inner one is collected.
                pos = end;
                last = 'a';
            }
        } else {
            if (!is_space(c))
                last = c;
            ++pos;
        }
    }
    return paths;
}

}  // namespace kelvanor::script_modules
