#pragma once

// Reading and writing whole records of any declared kind, and their documents.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application {

// Reads a value of kind K; the failure is the reader's message. The value is
// consumed: its texts, free values and elements move into the result. A caller
// that still needs the value passes a copy.
template <typename K>
std::expected<typename K::Value, std::string> read_value(Json&& value) {
    typename K::Value out{};
    if (auto read = K::read(value, out, ReadContext{}); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return out;
}

// The registry's decoding of an argument record, consuming it as read_value
// does: a read failure becomes `invalid_arguments` with the reader's message
// unchanged, and the partly read record is dropped.
template <typename K>
std::expected<typename K::Value, ApplicationError> decode_operation_arguments(Json&& value) {
    return decoded(read_value<K>(std::move(value)));
}

// Saved documents and settings larger than this are refused before they are parsed.
inline constexpr std::size_t max_record_text_bytes = std::size_t{64} << 20;

// "document of 104857700 bytes exceeds the limit of 67108864 bytes"
std::string oversized_text_message(std::size_t size, std::size_t limit);
// Parses JSON text for a record reader: refused before parsing when larger
// than `limit`; repeated keys are kept so the reader reports them.
std::expected<Json, std::string> parse_record_text(std::string_view text,
                                                   std::size_t limit = max_record_text_bytes);

// " at line 2 column 7": where `offset` lies in `text`, both 1-based, the column in bytes.
std::string text_position_suffix(std::string_view text, std::size_t offset);

// A declared record's fault found in text names where in the text it arose:
// the place where reading member by member stopped. A fault that only text
// has (elements after a record's last key, an enum of neither shape) is told
// in its own words in place of the parsed value's.
template <typename K>
std::string with_text_position(std::string message, std::string_view text) {
    if constexpr (requires(TextCursor & cursor, typename K::Value & out) {
                      K::read_text(cursor, out, ReadContext{}, std::size_t{1});
                  }) {
        TextCursor cursor(text);
        typename K::Value out{};
        if (!K::read_text(cursor, out, ReadContext{}, 1)) {
            if (const auto& fault = cursor.fault()) {
                return std::string(fault->message) + text_position_suffix(text, fault->at);
            }
            message += text_position_suffix(text, cursor.position());
        }
    }
    return message;
}

// Whether parse_record_text refused the text for its nesting.
bool is_nesting_refusal(std::string_view message);
// The text with each span blanked out: its first byte a zero and the rest spaces, line breaks
// kept, so that every position in it stays where it was in the text.
std::string with_spans_blanked(std::string_view text,
                               std::span<const std::pair<std::size_t, std::size_t>> spans);

// A text refused for its nesting, as a record of kind K sees it: the values skipped under keys
// it does not declare that nest too deeply are blanked out, for they do not count. None when
// there are none such: the refusal stands.
template <typename K>
std::optional<std::string> without_deep_skipped_values(std::string_view text,
                                                       std::string_view refusal) {
    if (!is_nesting_refusal(refusal)) {
        return std::nullopt;
    }
    TextCursor cursor(text);
    // A syntax fault ends the walk: the values skipped before it are still left out.
    keep_deep_skipped_text<K>(cursor, 1);
    if (cursor.skipped().empty()) {
        return std::nullopt;
    }
    return with_spans_blanked(text, cursor.skipped());
}

// Reads a value of kind K from JSON text as one parsed value. A syntax fault
// names its line and column; so does a declared record's fault.
template <typename K>
std::expected<typename K::Value, std::string> read_parsed_text_value(
    std::string_view text, std::size_t limit = max_record_text_bytes) {
    auto parsed = parse_record_text(text, limit);
    if (!parsed) {
        if (auto shallow = without_deep_skipped_values<K>(text, parsed.error())) {
            return read_parsed_text_value<K>(*shallow, limit);
        }
        return std::unexpected(std::move(parsed.error()));
    }
    auto value = read_value<K>(std::move(*parsed));
    if (!value) {
        return std::unexpected(with_text_position<K>(std::move(value.error()), text));
    }
    return value;
}

// Reads a value of kind K from JSON text, with the messages of
// read_parsed_text_value. A declared record takes the fast road first: read
// from the text member by member, its lists element by element; only a text
// that does not read that way is parsed whole, for the message.
template <typename K>
std::expected<typename K::Value, std::string> read_text_value(
    std::string_view text, std::size_t limit = max_record_text_bytes) {
    if constexpr (requires(TextCursor & cursor, typename K::Value & out) {
                      K::read_text(cursor, out, ReadContext{}, std::size_t{1});
                  }) {
        if (text.size() <= limit) {
            TextCursor cursor(text);
            typename K::Value out{};
            if (K::read_text(cursor, out, ReadContext{}, 1) && cursor.at_end()) {
                return out;
            }
        }
    }
    return read_parsed_text_value<K>(text, limit);
}

// The text of a whole reply, read as read_text_value reads it.
template <typename K>
std::expected<typename K::Value, std::string> read_reply_text(
    std::string_view text, std::size_t limit = max_record_text_bytes) {
    return read_text_value<K>(text, limit);
}

template <typename K>
Json write_value(const typename K::Value& value) {
    return K::write(value);
}

// Writes a value of kind K, or fails with the first fault of its write (a path that is not
// UTF-8: "path contains invalid UTF-8 characters"); a failed write gives no value at all.
template <typename K>
std::expected<Json, std::string> try_write_value(const typename K::Value& value) {
    kinds::WriteFaultScope faults;
    Json written = K::write(value);
    if (faults.fault()) {
        return std::unexpected(*faults.fault());
    }
    return written;
}

template <typename K>
Json root_schema_document() {
    return root_schema_document(K::schema_type());
}

}  // namespace kelvanor::application
