#pragma once

// Shared steps of the recorded publication decoders: every failure becomes an
// error text, the decoder's own words for a malformed encoding.

#include <expected>
#include <string>
#include <utility>

#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry::recorded_decoding {

inline std::string error_text(const compact_binary::DecodeFault& fault) {
    return fault.message();
}
inline std::string error_text(std::string text) {
    return text;
}

}  // namespace kelvanor::telemetry::recorded_decoding

// Unwraps an expected value or returns its error text from the enclosing
// function.
#define RECORDED_TRY(target, expression)                                             \
    auto target##_result = (expression);                                             \
    if (!target##_result) {                                                          \
        return std::unexpected(::kelvanor::telemetry::recorded_decoding::error_text( \
            std::move(target##_result.error())));                                    \
    }                                                                                \
    auto target = std::move(*target##_result)
