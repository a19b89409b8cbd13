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

void LimitedInput::note_read(Clock::time_point now) {
    if (now - window_start_ >= input_window) {
        window_start_ = now;
        window_bytes_ = 0;
        window_messages_ = 0;
    }
}

std::optional<InputLimit> LimitedInput::count_message(std::uint64_t bytes) {
    window_bytes_ = saturating_add(window_bytes_, saturating_add(bytes, 1));  // its newline too
    ++window_messages_;
    if (window_bytes_ > max_window_bytes) {
        return InputLimit::byte_rate;
    }
    if (window_messages_ > max_window_messages) {
        return InputLimit::message_rate;
    }
    return std::nullopt;
}

}  // namespace kelvanor::mcp
