#include "kelvanor-mcp/transport/limited_input.hpp"

#include <limits>

namespace kelvanor::mcp {

std::string_view input_limit_text(InputLimit limit) {
    switch (limit) {
        case InputLimit::byte_rate:
            return "MCP input byte rate exceeded";
        case InputLimit::message_rate:
            return "MCP message rate exceeded";
        case InputLimit::message_size:
            return "MCP message exceeds 1 MiB";
    }
    return "MCP input limit exceeded";
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

std::expected<void, InputLimit> LimitedInput::check(std::string_view chunk, Clock::time_point now) {
    // The window is fixed, anchored at the first read one second or more
    // after the previous window opened; a message may span windows.
    if (now - window_start_ >= input_window) {
        window_start_ = now;
        window_bytes_ = 0;
        window_messages_ = 0;
    }
    window_bytes_ = saturating_add(window_bytes_, chunk.size());
    if (window_bytes_ > max_window_bytes) {
        return std::unexpected(InputLimit::byte_rate);
    }
    for (const char byte : chunk) {
        if (byte == '\n') {
            message_len_ = 0;
            if (++window_messages_ > max_window_messages) {
                return std::unexpected(InputLimit::message_rate);
            }
        } else if (++message_len_ > max_message_bytes) {
            return std::unexpected(InputLimit::message_size);
        }
    }
    return {};
}

}  // namespace kelvanor::mcp
