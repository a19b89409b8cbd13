/*
 * Holds the reason a frame was refused as one plain value: a kind, plus the few fields that this
 * kind uses. The named factories build it, and the text is made only when asked for, so callers
 * can branch on the kind without parsing a message.
 */
#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry {

// Why one binary live stream frame was refused.
struct AklnFrameError {
    enum class Kind : std::uint8_t {
        Incomplete,
        InvalidMagic,
        UnknownKind,
        CrcMismatch,
        PayloadTooLarge,
        MissingSchema,
        InvalidPayload,
        SchemaMismatch,
    };
    Kind kind = Kind::InvalidPayload;
    std::uint64_t needed = 0;     // Incomplete
    std::uint64_t available = 0;  // Incomplete
    std::uint8_t frame_kind = 0;  // UnknownKind
    std::string detail;           // InvalidPayload, SchemaMismatch

    // Sets the kind alone and leaves the counts zero and the detail empty, which is all the kinds
    // without extra data need.
    static AklnFrameError of(Kind kind) {
        AklnFrameError error;
        error.kind = kind;
        return error;
    }
    static AklnFrameError incomplete(std::uint64_t needed, std::uint64_t available);
    static AklnFrameError invalid_magic() { return of(Kind::InvalidMagic); }
    static AklnFrameError unknown_kind(std::uint8_t kind);
    static AklnFrameError crc_mismatch() { return of(Kind::CrcMismatch); }
    static AklnFrameError payload_too_large() { return of(Kind::PayloadTooLarge); }
    static AklnFrameError missing_schema() { return of(Kind::MissingSchema); }
    static AklnFrameError invalid_payload(std::string detail);
    static AklnFrameError schema_mismatch(std::string detail);

    // "incomplete AKLN v3 frame: need 21 bytes, have 20" and the like.
    std::string text() const;

    // Compares the extra fields too, so two Incomplete errors with different byte counts are
    // unequal.
    friend bool operator==(const AklnFrameError&, const AklnFrameError&) = default;
};

}  // namespace kelvanor::telemetry
