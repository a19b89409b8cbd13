/*
 * Takes a gRPC-web reply body apart and maps gRPC statuses to application errors.
 * decode_grpc_web_reply walks the frames and accepts exactly one data frame followed by one
 * trailer frame that ends the body. The trailer's `grpc-status` is found by trailer_status and
 * judged by grpc_status_error, which is also used for a status sent in the HTTP head. Anything
 * malformed gives the one error from invalid_grpc_web_reply, while a well-formed nonzero status
 * gets an error that carries its number.
 */
#include "kelvanor-worker/devices/grpc_web_reply.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint8_t data_flag = 0x00;
constexpr std::uint8_t trailer_flag = 0x80;
constexpr std::size_t max_trailer_bytes = 8192;
constexpr std::size_t frame_header_bytes = 5;

// Keeps the numeric status in the details, since several statuses share one code and message.
ApplicationError status_error(ErrorCode code, std::string_view message, std::uint32_t status) {
    ApplicationError error = ApplicationError::make(code, message);
    error.details["grpc_status"] = status;
    return error;
}

// The code point that starts `text` and its length in bytes; nothing for an
// ill-formed start (the trailer was checked as UTF-8 before).
std::pair<char32_t, std::size_t> first_code_point(std::string_view text) {
    // Needs a non-empty text, because the first byte is read unconditionally. For the bytes C2 A0
    // the length is 2 and the mask 0x1F, leaving 2 from the lead byte; (2 << 6) | 0x20 is 0xA0,
    // the no-break space.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length && i < text.size(); ++i) {
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return {c, length};
}

bool is_white_space(char32_t c) {
    constexpr std::array<char32_t, 12> others = {0x85,   0xA0,   0x1680, 0x2028, 0x2029, 0x202F,
                                                 0x205F, 0x3000, 0x20,   0x09,   0x0B,   0x0C};
    if ((c >= 0x0A && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A)) {
        return true;
    }
    for (const char32_t other : others) {
        if (c == other) {
            return true;
        }
    }
    return false;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto [c, length] = first_code_point(text);
        if (!is_white_space(c)) {
            break;
        }
        text.remove_prefix(std::min(length, text.size()));
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Continuation bytes have the form 10xxxxxx, so this steps back to the byte that starts
        // the last character. For a trailing E3 80 80 it stops at E3, which decodes to 0x3000, and
        // all three bytes are removed together.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!is_white_space(first_code_point(text.substr(start)).first)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// The trailer's one `grpc-status` value; nothing when the trailer is malformed.
std::optional<std::string_view> trailer_status(std::string_view trailer) {
    // Size and UTF-8 are checked first because the trimming below decodes characters without
    // validating them.
    if (trailer.size() > max_trailer_bytes || !telemetry::utf8::is_valid(trailer)) {
        return std::nullopt;
    }
    std::optional<std::string_view> status;
    while (!trailer.empty()) {
        const std::size_t end = trailer.find("\r\n");
        const std::string_view line = trailer.substr(0, end);
        // A last line without CRLF is accepted: find returns npos, substr takes the rest and the
        // trailer becomes empty, which ends the loop.
        trailer.remove_prefix(end == std::string_view::npos ? trailer.size() : end + 2);
        if (line.empty()) {
            continue;
        }
        // Every non-empty line needs a colon, even one whose name is then ignored. Only the exact
        // lowercase name counts as the status.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        if (line.substr(0, colon) != "grpc-status") {
            continue;
        }
        // A second status makes the trailer malformed even if both agree. If there was none, the
        // empty optional returned at the end has the same effect.
        if (status) {
            return std::nullopt;
        }
        status = trim_white_space(line.substr(colon + 1));
    }
    return status;
}

// Skips the flag in byte 0 and reads the next four with the highest first, so 00 00 01 2C gives
// 300. The caller must have checked that five bytes are there. Widening before the shift keeps a
// top byte of 0x80 or more out of signed arithmetic.
std::uint32_t frame_length(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[1]} << 24) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 8) | std::uint32_t{bytes[4]};
}

}  // namespace

ApplicationError invalid_grpc_web_reply() {
    return ApplicationError::make(
        ErrorCode::unavailable,
        "The device returned an invalid gRPC-web response. Check the exact RPC origin.");
}

// Returns nothing for status 0, which means success. One leading plus sign is allowed, so "+5"
// reads as 5, but an empty text, a lone "+" or any other character makes the reply invalid.
std::optional<ApplicationError> grpc_status_error(std::string_view status) {
    std::string_view digits = status;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return invalid_grpc_web_reply();
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return invalid_grpc_web_reply();
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value never grows beyond ten times the 32-bit
        // maximum plus nine and cannot overflow, however long the text is.
        if (value > UINT32_MAX) {
            return invalid_grpc_web_reply();
        }
    }
    const auto code = static_cast<std::uint32_t>(value);
    switch (code) {
        case 0:
            return std::nullopt;
        // In gRPC, 4 is a passed deadline, 8 an exhausted resource and 14 an unavailable service.
        // Those conditions can pass, hence busy, unlike the statuses further down.
        case 4:
        case 8:
        case 14:
            return status_error(
                ErrorCode::busy,
                "The device is busy or unreachable. Retry after checking its connection.", code);
        case 5:
            return status_error(ErrorCode::not_found, "The requested device outing does not exist.",
                                code);
        case 7:
        case 16:
            return status_error(ErrorCode::unavailable,
                                "The device did not authorize this catalog request.", code);
        case 12:
            return status_error(
                ErrorCode::unavailable,
                "This Orsolt version does not provide the requested outing catalog.", code);
        default:
            return status_error(ErrorCode::unavailable,
                                "The device could not read the requested catalog.", code);
    }
}

// A valid reply to trace: 00, length 2 and two payload bytes, then 80, length 15 and
// "grpc-status:0\r\n". The first turn stores the two bytes, the second finds status 0 with nothing
// left over and returns them.
std::expected<std::vector<std::uint8_t>, ApplicationError> decode_grpc_web_reply(
    std::span<const std::uint8_t> body) {
    std::optional<std::vector<std::uint8_t>> message;
    while (body.size() >= frame_header_bytes) {
        const std::uint8_t flag = body[0];
        const std::uint64_t length = frame_length(body);
        // The loop condition guarantees the five header bytes, so the subtraction cannot wrap. A
        // length that reaches past the end means a truncated or foreign body.
        if (body.size() - frame_header_bytes < length) {
            return std::unexpected(invalid_grpc_web_reply());
        }
        const auto payload = body.subspan(frame_header_bytes, length);
        body = body.subspan(frame_header_bytes + length);
        if (flag == data_flag) {
            // Tests whether a data frame was seen, not whether it held bytes, so an empty message
            // is valid and a second frame after it is still refused.
            if (message) {
                return std::unexpected(invalid_grpc_web_reply());
            }
            message.emplace(payload.begin(), payload.end());
            continue;
        }
        if (flag != trailer_flag) {
            return std::unexpected(invalid_grpc_web_reply());
        }
        const auto status = trailer_status(
            std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
        if (!status) {
            return std::unexpected(invalid_grpc_web_reply());
        }
        // Comes before the check for a message, because a failed call may send a trailer alone and
        // its status says more than the general error.
        if (auto error = grpc_status_error(*status)) {
            return std::unexpected(std::move(*error));
        }
        if (!body.empty() || !message) {
            return std::unexpected(invalid_grpc_web_reply());
        }
        return std::move(*message);
    }
    // Reached when fewer than five bytes remain and no trailer has been read. A message without
    // its trailer is discarded, as its status is unknown.
    return std::unexpected(invalid_grpc_web_reply());
}

}  // namespace kelvanor::worker
