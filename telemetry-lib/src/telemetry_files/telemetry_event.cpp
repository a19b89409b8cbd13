/*
 * Checks single telemetry events, cuts them to a time window and derives identities for projected
 * ones.
 */
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {

std::optional<std::string> TelemetryEvent::validate() const {
    if (id.empty() || utf8::is_blank(event_type)) {
        return "event identity and type must not be empty";
    }
    // Sizes are in bytes, not characters, and a size equal to the limit passes.
    if (id.size() > max_identity_bytes || event_type.size() > max_identity_bytes ||
        (text && text->size() > max_text_bytes) || (value && value->unit.size() > max_unit_bytes)) {
        return "event exceeds the identity/type (256), text (16384), or unit (128) byte limit";
    }
    const double end = effective_end();
    if (!std::isfinite(timestamp) || !std::isfinite(end) || timestamp > end) {
        return "event timestamps must be finite and ordered";
    }
    if (value && !std::isfinite(value->value)) {
        return "event value must be finite";
    }
    return std::nullopt;
}

// Both window ends are inclusive, so an event that only touches the window is kept. An event from
// 10 to 20 cut to 12 to 18 with offset 12 becomes 0 to 6. An event without end_timestamp stays
// without one.
std::optional<TelemetryEvent> TelemetryEvent::clip_to_window(double window_start, double window_end,
                                                             double offset) const {
    if (window_start > effective_end() || window_end < timestamp) {
        return std::nullopt;
    }
    TelemetryEvent clipped = *this;
    clipped.timestamp = std::max(timestamp, window_start) - offset;
    if (end_timestamp) {
        clipped.end_timestamp = std::min(*end_timestamp, window_end) - offset;
    }
    return clipped;
}

std::string derive_projected_event_id(std::string_view name_space, std::string_view id) {
    Sha256 hash;
    hash.update(name_space);
    // The zero byte parts the two inputs, so "ab" with "c" and "a" with "bc" feed different bytes
    // to the hash. The explicit length is needed because a plain literal would end at that byte.
    hash.update(std::string_view("\0", 1));
    hash.update(id);
    return "projected:" + to_hex(hash.digest());
}

}  // namespace kelvanor::telemetry
