/*
 * Keeps encoded answers within a byte limit, either by refusing the finished text or by measuring
 * a value beforehand.
 */
#include "kelvanor-application/ipc/bounded_encoding.hpp"

#include "kelvanor-application/publication/encoded_size_probe.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {

std::expected<std::string, ApplicationError> keep_within_limit(std::string encoded,
                                                               std::size_t limit) {
    // A text of exactly the limit passes; one byte more is refused.
    if (encoded.size() > limit) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, response_limit_message));
    }
    return encoded;
}

std::expected<std::string, ApplicationError> encode_result_within_limit(const Json& value,
                                                                        std::size_t limit) {
    // The writer gets the same limit, so an oversized value need not be written out in full before
    // it is refused.
    return keep_within_limit(telemetry::json::write_json(value, {.stop_after_bytes = limit}),
                             limit);
}

// Nothing is returned when the value does not fit, so a size is never a cut-off count.
std::optional<std::size_t> encoded_size_within_limit(const Json& value, std::size_t limit) {
    const EncodedSize size = measure_encoded_size(value, limit);
    return size.fits ? std::optional(static_cast<std::size_t>(size.length)) : std::nullopt;
}

}  // namespace kelvanor::application
