#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/envelopes.hpp"

namespace kelvanor::application {

// Every frame: a 4-byte little-endian body length, then that many bytes of JSON.
inline constexpr std::size_t frame_header_size = 4;
inline constexpr std::chrono::seconds frame_write_deadline{2};

inline constexpr const char* frame_limit_message = "IPC frame exceeds its size limit.";
inline constexpr const char* read_deadline_message =
    "IPC peer did not complete its request in time.";
inline constexpr const char* write_deadline_message = "Slow IPC consumer disconnected.";

// Reads one frame body of 1 to `limit` bytes. The length is checked before any
// body buffer exists. The deadline covers the whole frame; a duration too large
// for the clock means none.
Task<std::expected<std::string, ApplicationError>> read_ipc_frame_with_deadline(
    IpcStream& stream, std::size_t limit, std::chrono::nanoseconds deadline);

// Whether `deadline`, counted from `started`, has passed; a duration too large
// for the clock never does.
bool deadline_passed(std::chrono::steady_clock::time_point started,
                     std::chrono::nanoseconds deadline);

// Typed reads: a body that does not decode is invalid_arguments with the
// reader's text. The deadline bounds the decoding too: a frame decoded after it
// has passed is the read's time-out, whatever it held.
Task<std::expected<Request, ApplicationError>> read_request_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline);
Task<std::expected<Response, ApplicationError>> read_response_frame(
    IpcStream& stream, std::chrono::nanoseconds deadline);

// Writes within 2 s, else busy "Slow IPC consumer disconnected.".
Task<std::expected<void, ApplicationError>> write_ipc_frame_with_deadline(IpcStream& stream,
                                                                          std::string_view body);
// The two halves of that write. First what the socket takes at once, without
// waiting: the count of bytes written, length bytes included. Then the rest,
// after `sent` bytes, within 2 s; the body must outlive the write.
std::expected<std::size_t, ApplicationError> send_frame_without_waiting(int fd,
                                                                        std::string_view body);
Task<std::expected<void, ApplicationError>> write_rest_of_frame(IpcStream& stream,
                                                                std::string_view body,
                                                                std::size_t sent);
// One frame whose body is prefix + body + suffix; `total_length` is their sum,
// already checked by the caller. The body goes out in pieces of 32 KiB. Within 2 s.
Task<std::expected<void, ApplicationError>> write_ipc_frame_parts(IpcStream& stream,
                                                                  std::uint32_t total_length,
                                                                  std::string_view prefix,
                                                                  std::string_view body,
                                                                  std::string_view suffix);
// Encodes the response within `limit` bytes and writes it within 2 s.
Task<std::expected<void, ApplicationError>> write_ipc_response(IpcStream& stream,
                                                               const Response& response,
                                                               std::size_t limit);

}  // namespace kelvanor::application
