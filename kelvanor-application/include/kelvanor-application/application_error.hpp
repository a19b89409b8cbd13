#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::application {

// The kinds of failure, in declaration order; written as lower-case strings.
enum class ErrorCode : std::uint8_t {
    disabled,
    busy,
    conflict,
    invalid_arguments,
    not_found,
    unavailable,
    confirmation_required,
    cancelled,
    limit_exceeded,
    worker_failed,
    internal,
};

std::string_view error_code_name(ErrorCode code);
// The name diagnostic output shows a code by: "InvalidArguments" for invalid_arguments.
std::string_view error_code_debug_name(ErrorCode code);

// The one error record of every operation, admission check, frame and reply.
struct ApplicationError {
    ErrorCode code = ErrorCode::internal;
    std::string message;
    std::optional<std::uint64_t> retry_after_ms;
    // Kept ordered by key, so equal entries always write identical JSON.
    std::map<std::string, Json> details;

    static ApplicationError make(ErrorCode code, std::string_view message);
    // A transient refusal the caller may repeat after the delay.
    static ApplicationError retry_later(ErrorCode code, std::string_view message,
                                        std::uint64_t retry_after_ms);
    static ApplicationError revision_conflict(std::uint64_t expected_revision,
                                              std::uint64_t actual_revision);
    static ApplicationError from_os_error(const platform::OsError& error);
    // A body or argument that did not decode, with the decoder's text.
    static ApplicationError invalid_arguments(std::string_view decoder_text);

    friend bool operator==(const ApplicationError&, const ApplicationError&) = default;
};

// The error as diagnostic output shows it: the record's name, then code, message, retry time
// and details in this order, as in
// ApplicationError { code: Busy, message: "Try later.", retry_after_ms: Some(250), details: None }.
std::string debug_text(const ApplicationError& error);

// The retry delay of every transient IPC refusal.
inline constexpr std::uint64_t ipc_retry_after_ms = 250;

using Outcome = std::expected<Json, ApplicationError>;

Json to_json(const ApplicationError& error);
void append_json(std::string& out, const ApplicationError& error);

// Reads the record: `code` and `message` required, `retry_after_ms` absent or
// null for no hint, `details` absent or an object; other keys are skipped.
std::expected<ApplicationError, std::string> application_error_from_json(const Json& value);

}  // namespace kelvanor::application
