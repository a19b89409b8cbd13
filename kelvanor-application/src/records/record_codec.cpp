/*
 * Turns the text of a record into JSON and supplies the helpers used to word and locate errors in
 * such text. parse_record_text refuses oversized input before parsing, then translates the JSON
 * reader's depth error into the wording that is_nesting_refusal recognises.
 */
#include "kelvanor-application/records/record_codec.hpp"

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

// The JSON reader's words for text nested past its depth limit.
constexpr std::string_view nesting_refusal = "nesting deeper than the limit";
// A record reader's words for the same.
constexpr std::string_view recursion_refusal = "recursion limit exceeded";

}  // namespace

std::string oversized_text_message(std::size_t size, std::size_t limit) {
    return "document of " + std::to_string(size) + " bytes exceeds the limit of " +
           std::to_string(limit) + " bytes";
}

std::string text_position_suffix(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Tests only the start, so text following the message does not matter. The JSON reader's own
// wording does not match until parse_record_text has replaced it.
bool is_nesting_refusal(std::string_view message) {
    return message.starts_with(recursion_refusal);
}

// Replaces each half-open span with a 0 padded by spaces, keeping length and newlines so that
// later offsets, lines and columns still fit the original. Blanking 5 to 10 in {"a":[1,2]} gives
// {"a":0    }, which still parses.
std::string with_spans_blanked(std::string_view text,
                               std::span<const std::pair<std::size_t, std::size_t>> spans) {
    std::string blanked(text);
    for (const auto& [from, to] : spans) {
        for (std::size_t i = from; i < to && i < blanked.size(); ++i) {
            if (blanked[i] != '\n') {
                blanked[i] = i == from ? '0' : ' ';
            }
        }
    }
    return blanked;
}

std::expected<Json, std::string> parse_record_text(std::string_view text, std::size_t limit) {
    if (text.size() > limit) {
        return std::unexpected(oversized_text_message(text.size(), limit));
    }
    auto value = telemetry::json::read_json(
        text, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    if (!value) {
        // A record's text nested too deeply is refused in the record reader's words.
        telemetry::json::JsonError error = std::move(value.error());
        // Compared as a whole string, so nesting_refusal must stay identical to the reader's
        // message or the translation silently stops.
        if (error.message == nesting_refusal) {
            error.message = recursion_refusal;
        }
        return std::unexpected(error.text());
    }
    return std::move(*value);
}

}  // namespace kelvanor::application
