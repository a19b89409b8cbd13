#pragma once

// The live stream's own words for decoding faults. Peers and recording
// readers see these texts inside payload and header errors, so they stay as
// the stream has always written them, apart from the shared codec's texts.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry::akln_codec {

// `integer_bits` is the width of the integer field that was read: a marker
// too wide for it is named with that width.
std::string decode_fault_text(const compact_binary::DecodeFault& fault, unsigned integer_bits);

// A value read with the shared codec, its fault put in the stream's words.
// The width of an integer field follows from the type that was read.
template <typename T>
std::expected<T, std::string> with_stream_text(compact_binary::Decoded<T> value) {
    if (value) {
        return std::move(*value);
    }
    constexpr unsigned integer_bits = std::is_integral_v<T> ? 8 * sizeof(T) : 64;
    return std::unexpected(decode_fault_text(value.error(), integer_bits));
}

}  // namespace kelvanor::telemetry::akln_codec
