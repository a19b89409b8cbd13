#include "telemetry-lib/scripting/error_conversion.hpp"

#include <limits>

#include "telemetry-lib/util/ascii_digits.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kRuntimePrefix = "runtime error: ";
// What the VM says when an allocation fails.
constexpr std::string_view kOutOfMemory = "not enough memory";

std::optional<std::uint32_t> leading_line(std::string_view text) {
    std::uint64_t value = 0;
    bool overflow = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (overflow)
            continue;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        overflow = value > std::numeric_limits<std::uint32_t>::max();
    }
    if (i == 0 || i >= text.size() || text[i] != ':' || overflow)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Where the line of `message` is written: the text from its digits on (they end in ':'), or
// nothing when no line is written.
std::optional<std::string_view> from_line(std::string_view message) {
    if (message.starts_with(':'))
        message.remove_prefix(1);
    while (true) {
        const std::size_t digits = leading_ascii_digits(message).size();
        if (digits > 0 && digits < message.size() && message[digits] == ':')
            return message;
        std::size_t marker = message.find("\"]:");
        if (marker == std::string_view::npos)
            return std::nullopt;
        message.remove_prefix(marker + 3);
    }
}

}  // namespace

std::optional<std::uint32_t> error_line(std::string_view message) {
    const auto at = from_line(message);
    return at ? leading_line(*at) : std::nullopt;
}

ScriptError to_script_error(const VmFailure& failure) {
    switch (failure.kind) {
        case VmFailure::Kind::Syntax:
            // The compiler's message stays whole, its own ":LINE:" included; the line is also
            // taken out of it for the display's "(line N)".
            return ScriptError::compile(error_line(failure.message), failure.message);
        case VmFailure::Kind::Memory:
            return ScriptError::memory_limit();
        case VmFailure::Kind::Runtime:
            break;
    }
    if (failure.interrupt == EngineInterrupt::Cancelled)
        return ScriptError::cancelled();
    if (failure.interrupt == EngineInterrupt::TimeLimit)
        return ScriptError::time_limit();
    if (failure.allocation_refused && failure.message.ends_with(kOutOfMemory)) {
        return ScriptError::memory_limit();
    }
    std::string text = failure.message;
    if (text.starts_with(kRuntimePrefix))
        text.erase(0, kRuntimePrefix.size());
    auto line = error_line(text);
    return ScriptError::runtime(line, std::move(text));
}

}  // namespace kelvanor::telemetry::scripting
