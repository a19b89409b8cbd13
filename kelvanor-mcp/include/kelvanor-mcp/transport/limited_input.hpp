#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>

namespace kelvanor::mcp {

// Which input limit a read broke.
enum class InputLimit { byte_rate, message_rate, message_size };

// "MCP input byte rate exceeded", "MCP message rate exceeded", "MCP message exceeds 1 MiB".
std::string_view input_limit_text(InputLimit limit);

inline constexpr std::uint64_t max_message_bytes = 1'048'576;
inline constexpr std::uint64_t max_window_messages = 64;
inline constexpr std::uint64_t max_window_bytes = 2'097'152;
inline constexpr std::chrono::seconds input_window{1};

// The limits on what the client sends over standard input: the size of one
// message (bytes since the last newline) and, per fixed one-second window, the
// number of newlines and of bytes. Each chunk that a read returned is checked
// whole before any of it is handed on; a chunk that breaks a limit is withdrawn
// entirely, complete messages before the offending byte included, and the input
// ends there. The byte budget is tested first, so a chunk that breaks it and
// another limit reports the byte rate.
class LimitedInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LimitedInput(Clock::time_point now) : window_start_(now) {}

    // Checks the chunk that one read returned at `now`. An empty chunk (end
    // of input) passes and only opens a new window when one second has passed.
    std::expected<void, InputLimit> check(std::string_view chunk, Clock::time_point now);

    std::uint64_t message_len() const { return message_len_; }
    std::uint64_t window_bytes() const { return window_bytes_; }
    std::uint64_t window_messages() const { return window_messages_; }

  private:
    Clock::time_point window_start_;
    std::uint64_t message_len_ = 0;
    std::uint64_t window_bytes_ = 0;
    std::uint64_t window_messages_ = 0;
};

}  // namespace kelvanor::mcp
