/*
 * Builds the errors that telemetry and detector operations answer with, and looks up the parts of
 * a page configuration those operations need. The builders pair a fixed error code with a message,
 * and those for passing conditions also carry a retry delay. The lookups check the JSON shape at
 * each level before descending, so a malformed configuration ends as a miss, not an exception.
 * Nothing here keeps state between calls.
 */
#include "kelvanor-desk/bridge/operation_errors.hpp"

namespace kelvanor::desk {

namespace {

using application::ErrorCode;
using application::Json;

// Walks the bytes one character at a time: the lead byte sets how many continuation bytes follow
// and the smallest code point that length may encode. Empty input is valid.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        std::size_t extra = 0;
        std::uint32_t min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF) in lead position or a lead byte of 0xF8 and above
            // ends here.
            return false;
        }
        if (i + extra >= bytes.size())
            return false;  // cut off inside the character
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
        // bytes. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC, which passes the 0x800
        // minimum.
        std::uint32_t code = b & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

ApplicationError detector_not_configured() {
    return ApplicationError::make(ErrorCode::invalid_arguments,
                                  "The detector is not configured on this page.");
}

ApplicationError capture_worker_unavailable() {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "The bundled analysis worker is unavailable.");
}

ApplicationError capture_service_starting() {
    return ApplicationError::retry_later(ErrorCode::busy, "Capture service is starting.",
                                         operation_retry_after_ms);
}

ApplicationError live_session_gone() {
    return ApplicationError::make(
        ErrorCode::not_found,
        "This live session is no longer available. Refresh cloud_catalog.live_devices.");
}

ApplicationError detector_query_error(std::string_view text) {
    return ApplicationError::make(ErrorCode::invalid_arguments, text);
}

ApplicationError assistant_client_error(std::string_view text) {
    return ApplicationError::make(ErrorCode::unavailable, text);
}

// Only an unavailable error while the sealed input is still open becomes a retryable busy; its own
// message is replaced. Any other error passes through unchanged.
ApplicationError live_context_error(ApplicationError error,
                                    application::SealedInputStatus sealed_input) {
    if (error.code == ErrorCode::unavailable &&
        sealed_input == application::SealedInputStatus::open)
        return ApplicationError::retry_later(
            ErrorCode::busy, "The accepted native boundary is awaiting publication.",
            operation_retry_after_ms);
    return error;
}

// The result points into the configuration, so that must outlive it and stay unmodified. Ids are
// compared as exact text, and the first match wins.
std::expected<const Json*, ApplicationError> find_detector(const Json& configuration,
                                                           const application::Uuid& id) {
    const std::string wanted = id.to_string();
    if (!configuration.is_object())
        return std::unexpected(detector_not_configured());
    const auto events = configuration.find("events");
    if (events == configuration.end() || !events->is_object())
        return std::unexpected(detector_not_configured());
    const auto detectors = events->find("detectors");
    if (detectors == events->end() || !detectors->is_array())
        return std::unexpected(detector_not_configured());
    for (const Json& item : *detectors) {
        // A malformed entry is skipped, so it does not hide a valid one after it.
        if (!item.is_object())
            continue;
        const auto item_id = item.find("id");
        if (item_id != item.end() && item_id->is_string() &&
            item_id->get_ref<const std::string&>() == wanted)
            return &item;
    }
    return std::unexpected(detector_not_configured());
}

// Unlike a missing detector, a missing script is no error here: no name, a wrong shape and no
// match all give null.
const Json* find_script(const Json& configuration, const std::optional<std::string>& name) {
    if (!name || !configuration.is_object())
        return nullptr;
    const auto scripts = configuration.find("scripts");
    if (scripts == configuration.end() || !scripts->is_array())
        return nullptr;
    for (const Json& entry : *scripts) {
        if (!entry.is_object())
            continue;
        const auto entry_name = entry.find("name");
        if (entry_name != entry.end() && entry_name->is_string() &&
            entry_name->get_ref<const std::string&>() == *name)
            return &entry;
    }
    return nullptr;
}

// Present but empty bytes give an empty string; nullopt means absent or invalid UTF-8.
std::optional<std::string> text_from_bytes(std::optional<std::span<const std::uint8_t>> bytes) {
    if (!bytes || !is_valid_utf8(*bytes))
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace kelvanor::desk
