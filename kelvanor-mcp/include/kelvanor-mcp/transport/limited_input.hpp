#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::mcp {

// Which input limit a message broke.
enum class InputLimit { byte_rate, message_rate, message_size };

// "MCP input byte rate exceeded", "MCP message rate exceeded", "MCP message exceeds 1 MiB".
std::string_view input_limit_text(InputLimit limit);

inline constexpr std::uint64_t max_message_bytes = 1'048'576;
inline constexpr std::uint64_t max_window_messages = 64;
inline constexpr std::uint64_t max_window_bytes = 2'097'152;
inline constexpr std::chrono::seconds input_window{1};

// The limits on what the client sends over standard input: the size of one
// message (its bytes before the newline, a carriage return included) and, per
// fixed one-second window, the number of messages and of bytes. A message that
// breaks a limit is refused on its own: the client is told which limit, and
// the input goes on, so a burst never ends the session without a word. The
// window is anchored at the first read one second or more after the previous
// window opened; a message may span windows and counts in the window where its
// newline arrives. The byte budget is tested first, so a message that breaks
// both rates reports the byte rate.
class LimitedInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LimitedInput(Clock::time_point now) : window_start_(now) {}

    // Called for every read at its completion time, an empty one (end of
    // input) included: opens a new window when one second has passed.
    void note_read(Clock::time_point now);

    // Counts one complete message of `bytes` bytes (newline excluded) in the
    // current window; the rate it broke, if any. Refused messages count too,
    // so a flood keeps its window full.
    std::optional<InputLimit> count_message(std::uint64_t bytes);

    static bool too_long(std::uint64_t message_bytes) { return message_bytes > max_message_bytes; }

    std::uint64_t window_bytes() const { return window_bytes_; }
    std::uint64_t window_messages() const { return window_messages_; }

  private:
    Clock::time_point window_start_;
    std::uint64_t window_bytes_ = 0;
    std::uint64_t window_messages_ = 0;
};

}  // namespace kelvanor::mcp
