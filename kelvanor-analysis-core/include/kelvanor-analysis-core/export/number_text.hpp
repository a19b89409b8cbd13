#pragma once

// The two text forms of numbers in export files.

#include <cstdint>
#include <string>

#include "kelvanor-application/json.hpp"

namespace kelvanor::analysis {

// Shortest round-trip decimal, never with an exponent; an integral value has
// no point ("3", "0.5", "0.0000001"); "NaN", "inf" and "-inf".
std::string plain_number_text(double value);
std::string plain_number_text(std::int64_t value);

// The JSON form of a finite double: positional for 1e-5 <= |x| < 1e16 with an
// integral value keeping ".0" ("3.0", "0.25"), else exponent form without a
// plus sign ("1e16", "1.5e-7").
std::string json_number_text(double value);

// A JSON document written compactly for an export file: its doubles in the
// JSON form above (null when not finite), its texts as the JSON writer writes
// them, object keys in their stored order.
std::string export_json_text(const application::Json& value);

// A CSV header cell: always quoted, double quotes doubled, and an apostrophe
// before a text whose first non-blank character would start a formula.
std::string csv_header_cell(std::string_view text);

}  // namespace kelvanor::analysis
