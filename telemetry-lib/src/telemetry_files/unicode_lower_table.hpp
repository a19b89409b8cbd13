#pragma once

namespace kelvanor::telemetry::unicode_text {

struct LowerMapping {
    char32_t from;
    char32_t to;
};

// The lower-case form of one character (itself when it has none).
char32_t lower_case_of(char32_t c);

}  // namespace kelvanor::telemetry::unicode_text
