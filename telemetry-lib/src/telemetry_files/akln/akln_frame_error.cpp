/*
 * Builds the frame errors and turns them into text. Each factory sets the kind and only the fields
 * that belong to it, and text() reads just those fields for that kind, so a new kind needs a case
 * there and a factory if it carries data.
 */
#include "telemetry-lib/telemetry_files/akln/akln_frame_error.hpp"

#include <fmt/format.h>

namespace kelvanor::telemetry {

// Both numbers count from the start of the frame: needed is the total size and not the missing
// rest. With 30 needed and 21 available, 9 more bytes are required.
AklnFrameError AklnFrameError::incomplete(std::uint64_t needed, std::uint64_t available) {
    AklnFrameError error = of(Kind::Incomplete);
    error.needed = needed;
    error.available = available;
    return error;
}

AklnFrameError AklnFrameError::unknown_kind(std::uint8_t kind) {
    AklnFrameError error = of(Kind::UnknownKind);
    error.frame_kind = kind;
    return error;
}

AklnFrameError AklnFrameError::invalid_payload(std::string detail) {
    AklnFrameError error = of(Kind::InvalidPayload);
    error.detail = std::move(detail);
    return error;
}

AklnFrameError AklnFrameError::schema_mismatch(std::string detail) {
    AklnFrameError error = of(Kind::SchemaMismatch);
    error.detail = std::move(detail);
    return error;
}

std::string AklnFrameError::text() const {
    switch (kind) {
        case Kind::Incomplete:
            return fmt::format("incomplete AKLN v3 frame: need {} bytes, have {}", needed,
                               available);
        case Kind::InvalidMagic:
            return "invalid AKLN v3 magic";
        case Kind::UnknownKind:
            return fmt::format("unknown AKLN v3 frame kind {}", frame_kind);
        case Kind::CrcMismatch:
            return "AKLN v3 frame CRC mismatch";
        case Kind::PayloadTooLarge:
            return "AKLN v3 payload length is too large";
        case Kind::MissingSchema:
            return "sample frame requires a header schema";
        case Kind::InvalidPayload:
            return fmt::format("invalid AKLN v3 payload: {}", detail);
        case Kind::SchemaMismatch:
            return fmt::format("sample schema mismatch: {}", detail);
    }
    // Reached only if kind holds a value outside the enumeration, as each case above returns.
    return {};
}

}  // namespace kelvanor::telemetry
