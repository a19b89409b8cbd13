#include "kelvanor-application/records/record_text_cursor.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

// The nesting a parsed value allows (the reader of whole texts has the same).
constexpr std::size_t max_nesting = 128;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Where the digits starting at `i` end.
std::size_t after_digits(std::string_view text, std::size_t i) {
    while (i < text.size() && is_digit(text[i])) {
        ++i;
    }
    return i;
}

// Where a number starting at `start` ends and whether it is written as an
// integer; nothing when the text is no number by the JSON grammar.
std::optional<std::pair<std::size_t, bool>> number_end(std::string_view text, std::size_t start) {
    std::size_t i = start;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (i == text.size() || !is_digit(text[i])) {
        return std::nullopt;
    }
    if (text[i] == '0') {
        ++i;
        if (i < text.size() && is_digit(text[i])) {
            return std::nullopt;
        }
    } else {
        i = after_digits(text, i);
    }
    bool integer = true;
    if (i < text.size() && text[i] == '.') {
        integer = false;
        const std::size_t digits = i + 1;
        i = after_digits(text, digits);
        if (i == digits) {
            return std::nullopt;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        integer = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t digits = i;
        i = after_digits(text, digits);
        if (i == digits) {
            return std::nullopt;
        }
    }
    return std::pair{i, integer};
}

// The number written at `text`, held as the JSON reader holds it; nothing where
// that reader has more to say (integers beyond 64 bits, doubles out of range).
std::optional<Json> plain_number(std::string_view text, bool integer) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (integer && text.front() == '-') {
        std::int64_t value = 0;
        const auto result = std::from_chars(first, last, value);
        return result.ec == std::errc() && result.ptr == last ? std::optional<Json>(value)
                                                              : std::nullopt;
    }
    if (integer) {
        std::uint64_t value = 0;
        const auto result = std::from_chars(first, last, value);
        return result.ec == std::errc() && result.ptr == last ? std::optional<Json>(value)
                                                              : std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last ? std::optional<Json>(value)
                                                          : std::nullopt;
}

}  // namespace

char TextCursor::peek() {
    while (position_ < text_.size() && is_white_space(text_[position_])) {
        ++position_;
    }
    return position_ < text_.size() ? text_[position_] : '\0';
}

bool TextCursor::consume(char c) {
    if (peek() != c) {
        return false;
    }
    ++position_;
    return true;
}

std::optional<std::string_view> TextCursor::plain_string() {
    if (peek() != '"') {
        return std::nullopt;
    }
    for (std::size_t i = position_ + 1; i < text_.size(); ++i) {
        const auto c = static_cast<unsigned char>(text_[i]);
        if (c == '"') {
            const std::string_view text = text_.substr(position_ + 1, i - position_ - 1);
            position_ = i + 1;
            return text;
        }
        // Escapes, control characters and UTF-8 are the JSON reader's to judge.
        if (c == '\\' || c < 0x20 || c >= 0x80) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Json> TextCursor::plain_scalar() {
    const char c = peek();
    if (c == '"') {
        if (auto text = plain_string()) {
            return Json(std::string(*text));
        }
        return std::nullopt;
    }
    const std::string_view rest = text_.substr(position_);
    if (rest.starts_with("true") || rest.starts_with("null")) {
        position_ += 4;
        return c == 't' ? Json(true) : Json(nullptr);
    }
    if (rest.starts_with("false")) {
        position_ += 5;
        return Json(false);
    }
    if (c != '-' && !is_digit(c)) {
        return std::nullopt;
    }
    const auto end = number_end(text_, position_);
    if (!end) {
        return std::nullopt;
    }
    auto number = plain_number(text_.substr(position_, end->first - position_), end->second);
    if (number) {
        position_ = end->first;
    }
    return number;
}

std::optional<Json> TextCursor::value(std::size_t level) {
    if (level == 0 || level > max_nesting + 1) {
        return std::nullopt;
    }
    // Plain strings, numbers and literals are most of a document's values and
    // need no parser; whatever else is here, the JSON reader reads.
    if (auto scalar = plain_scalar()) {
        return scalar;
    }
    auto read = telemetry::json::read_json_prefix(text_.substr(position_),
                                                  {.refuse_duplicate_keys = false,
                                                   .keep_duplicate_keys = true,
                                                   .max_depth = max_nesting + 1 - level});
    if (!read) {
        return std::nullopt;
    }
    position_ += read->consumed;
    return std::move(read->value);
}

bool TextCursor::skip_key() {
    return key().has_value() && consume(':');
}

std::optional<std::size_t> TextCursor::skip_value() {
    // The arrays and objects still open, innermost last: held here rather than
    // on the stack, so that no depth can exhaust it.
    std::string open;
    std::size_t deepest = 0;
    bool value_next = true;
    while (true) {
        if (value_next) {
            const char c = peek();
            if (c == '[' || c == '{') {
                advance();
                open.push_back(c);
                deepest = std::max(deepest, open.size());
                if (!consume(c == '[' ? ']' : '}')) {
                    if (c == '{' && !skip_key()) {
                        return std::nullopt;
                    }
                    continue;
                }
                open.pop_back();
            } else if (!plain_string() && !plain_scalar() && !value(1)) {
                // A plain value the cursor cannot read itself is the JSON reader's to judge.
                return std::nullopt;
            }
            value_next = false;
        }
        if (open.empty()) {
            return deepest;
        }
        if (consume(open.back() == '[' ? ']' : '}')) {
            open.pop_back();
            continue;
        }
        if (!consume(',') || (open.back() == '{' && !skip_key())) {
            return std::nullopt;
        }
        value_next = true;
    }
}

std::optional<std::string_view> TextCursor::key() {
    if (peek() != '"') {
        return std::nullopt;
    }
    if (auto plain = plain_string()) {
        return plain;
    }
    auto read = value(1);
    if (!read || !read->is_string()) {
        return std::nullopt;
    }
    key_ = std::move(read->get_ref<std::string&>());
    return std::string_view(key_);
}

bool TextCursor::fail(std::string_view message, std::size_t at) {
    if (!fault_) {
        fault_ = Fault{message, at};
    }
    return false;
}

bool TextCursor::at_end() {
    return peek() == '\0' && position_ == text_.size();
}

}  // namespace kelvanor::application
