#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::mcp {

// Which input limit a read broke; the read ends the input without a reply.
enum class InputLimit { byte_rate, message_rate, message_size };

inline constexpr std::uint64_t max_message_bytes = 1'048'576;
inline constexpr std::uint64_t max_window_messages = 64;
inline constexpr std::uint64_t max_window_bytes = 2'097'152;
inline constexpr std::chrono::seconds input_window{1};

// The limits on what the client sends over standard input, checked on every
// read before any of its bytes are split into lines: the size of one message
// (its bytes since the last newline, a carriage return included) and, per fixed
// one-second window, the number of newlines and of bytes (newlines included).
// A read that breaks a limit is withdrawn whole, complete messages in it
// included, and ends the input: a client that floods or sends an endless line
// loses its session, and no reply is sent for what it sent last.
//
// The window is anchored at the completion of the first read one second or more
// after the previous window opened; the message size counter runs on across
// windows, so a message spanning windows counts whole. The byte budget is
// tested for the whole read before any byte, so a read that breaks it reports
// the byte rate; otherwise the first offending byte decides between the
// message size and the message rate.
class LimitedInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LimitedInput(Clock::time_point now) : window_start_(now) {}

    // Counts the bytes of one successful read completed at `now` (empty at the
    // end of input, which only may open a window); the limit it broke, if any.
    // After a broken limit the counters stay as they stood and the reader is
    // not read again.
    std::optional<InputLimit> take_read(std::string_view chunk, Clock::time_point now);

    std::uint64_t message_len() const { return message_len_; }
    std::uint64_t window_bytes() const { return window_bytes_; }
    std::uint64_t window_messages() const { return window_messages_; }

  private:
    void open_window_if_due(Clock::time_point now);
    std::optional<InputLimit> count_lines(std::string_view chunk);

    Clock::time_point window_start_;
    std::uint64_t message_len_ = 0;
    std::uint64_t window_bytes_ = 0;
    std::uint64_t window_messages_ = 0;
};

}  // namespace kelvanor::mcp
