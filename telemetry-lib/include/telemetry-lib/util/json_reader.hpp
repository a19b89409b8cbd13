#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry::json {

struct ReadOptions {
    // Formats that forbid repeated keys refuse them; otherwise the last one wins,
    bool refuse_duplicate_keys = true;
    // or, for readers that report a repeated key in their own words, every
    // member is kept (the object then holds the key twice; such a value is for
    // that reader's checks only and never handed on).
    bool keep_duplicate_keys = false;
    // Kept only in objects nested no deeper than this (1: the outermost object); deeper
    // ones let the last value of a repeated key win at its first place, for a reader that
    // checks its own keys and hands on the values inside them.
    std::size_t keep_duplicate_keys_depth = std::numeric_limits<std::size_t>::max();
    // Arrays and objects nested deeper than this are refused before recursing.
    std::size_t max_depth = 128;
    // Formats whose integers carry no sign of zero read "-0" as the floating -0.0.
    bool negative_zero_is_floating = false;
};

struct JsonError {
    std::string message;     // what is wrong, such as "duplicate key \"a\""
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in bytes

    // "<message> at line <line> column <column>"
    std::string text() const;
};

// Reads one complete JSON document: RFC 8259 only (no comments, no trailing
// commas, no NaN), strings must be valid UTF-8 with paired surrogate escapes,
// and nothing but white space may follow the value. Structural faults carry the
// wording that record readers report to their callers ("EOF while parsing a list",
// "trailing comma", "expected `,` or `]`", "expected `:`", "trailing characters").
std::expected<Json, JsonError> read_json(std::string_view text, const ReadOptions& options = {});

struct PrefixRead {
    Json value;
    std::size_t consumed = 0;  // bytes up to the end of the value
};

// Reads the JSON value at the start of the text and reports where it ends, for
// streams that carry more after it. Leading white space is skipped.
std::expected<PrefixRead, JsonError> read_json_prefix(std::string_view text,
                                                      const ReadOptions& options = {});

}  // namespace kelvanor::telemetry::json
