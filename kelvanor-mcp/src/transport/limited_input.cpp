#include "kelvanor-mcp/transport/limited_input.hpp"

#include <cstring>
#include <limits>

namespace kelvanor::mcp {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

std::optional<InputLimit> LimitedInput::take_read(std::string_view chunk, Clock::time_point now) {
    open_window_if_due(now);
    window_bytes_ = saturating_add(window_bytes_, chunk.size());
    if (window_bytes_ > max_window_bytes) {
        return InputLimit::byte_rate;
    }
    return count_lines(chunk);
}

void LimitedInput::open_window_if_due(Clock::time_point now) {
    if (now - window_start_ >= input_window) {
        window_start_ = now;
        window_bytes_ = 0;
        window_messages_ = 0;
    }
}

// One pass over the read: the bytes before each newline grow the message, each
// newline ends it and counts toward the window's messages, in the order they
// came, so the first offending byte names the limit.
std::optional<InputLimit> LimitedInput::count_lines(std::string_view chunk) {
    const char* at = chunk.data();
    const char* const end = at + chunk.size();
    while (at != end) {
        const auto* newline =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* const message_end = newline != nullptr ? newline : end;
        message_len_ += static_cast<std::uint64_t>(message_end - at);
        if (message_len_ > max_message_bytes) {
            return InputLimit::message_size;
        }
        if (newline == nullptr) {
            break;
        }
        message_len_ = 0;
        if (++window_messages_ > max_window_messages) {
            return InputLimit::message_rate;
        }
        at = newline + 1;
    }
    return std::nullopt;
}

}  // namespace kelvanor::mcp
