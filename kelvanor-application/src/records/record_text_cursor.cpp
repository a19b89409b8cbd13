#include "kelvanor-application/records/record_text_cursor.hpp"

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

// The nesting a parsed value allows (the reader of whole texts has the same).
constexpr std::size_t max_nesting = 128;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

std::optional<Json> TextCursor::value(std::size_t level) {
    if (level == 0 || level > max_nesting + 1) {
        return std::nullopt;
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

std::optional<std::string> TextCursor::key() {
    if (peek() != '"') {
        return std::nullopt;
    }
    auto read = value(1);
    if (!read || !read->is_string()) {
        return std::nullopt;
    }
    return std::move(read->get_ref<std::string&>());
}

bool TextCursor::at_end() {
    return peek() == '\0' && position_ == text_.size();
}

}  // namespace kelvanor::application
