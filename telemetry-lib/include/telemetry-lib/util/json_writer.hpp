#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry::json {

struct WriteOptions {
    // 0 writes compactly (no spaces at all); otherwise each member and element
    // goes on its own line, indented by this many spaces per level, with ": ".
    int indent = 0;
    // When given, writing stops as soon as the text is known to be longer than
    // this many bytes (0 included): for callers that only ask whether a document
    // fits, so a document far over the limit costs no more than the limit. A
    // string, key or byte payload that cannot fit is never copied; the text is
    // filled to one byte past the limit instead. A text cut short this way is
    // longer than the limit and not valid JSON.
    std::optional<std::size_t> stop_after_bytes = std::nullopt;
};

// Writes a document. Floating numbers use the shortest digits that read back to
// the same double, positional from 1e-5 up to below 1e16 and always with a
// fraction there ("2.0", "0.00001"), so that they read back as floating, and
// beyond with an exponent that has no plus sign ("1e16", "1.5e-7");
// non-finite numbers are written as null. Strings are written
// as UTF-8 with only the escapes JSON requires; ill-formed UTF-8 inside a string
// is written as U+FFFD.
std::string write_json(const Json& value, const WriteOptions& options = {});

// Appends the document to out (same rules as write_json).
void append_json(std::string& out, const Json& value, const WriteOptions& options = {});

// Receives the text of a document piece by piece; false refuses the piece and
// stops the writing.
using JsonSink = std::function<bool(std::string_view)>;

// Writes the document to `sink` in pieces of a few KiB (a single number or
// string may make one longer), so that no more of the text than one piece is
// ever held: for callers that only count or pass the bytes on. Writing stops
// at the first refused piece. True when the sink took the whole document.
bool write_json_to(const JsonSink& sink, const Json& value, const WriteOptions& options = {});

// Appends one floating number in the form write_json uses ("1.0", "1e-7").
void append_json_number(std::string& out, double value);

// Appends a string literal in the form write_json uses (ill-formed UTF-8 as U+FFFD).
void append_json_string(std::string& out, std::string_view text);

// Appends a string literal with the same escapes but every other byte kept as
// it is, ill-formed UTF-8 included, for forms whose exact bytes are digested.
void append_json_string_verbatim(std::string& out, std::string_view text);

// Appends a byte payload as a compact JSON array of numbers without building a
// document for it first.
void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::telemetry::json
