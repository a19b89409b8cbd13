#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::telemetry::scripting {

enum class ScriptErrorKind : std::uint8_t {
    Compile,
    Runtime,
    InvalidScript,
    SampleCount,
    LimitExceeded,
    Cancelled,
};

// The one failure type of the script runtime.
struct ScriptError {
    ScriptErrorKind kind = ScriptErrorKind::Runtime;
    std::optional<std::uint32_t> line;  // Compile, Runtime
    std::string message;                // Compile, Runtime, InvalidScript
    std::uint64_t expected = 0;         // SampleCount
    std::uint64_t returned = 0;         // SampleCount
    std::string_view limit;             // LimitExceeded: "memory" or "time"

    static ScriptError compile(std::optional<std::uint32_t> line, std::string message);
    static ScriptError runtime(std::optional<std::uint32_t> line, std::string message);
    static ScriptError invalid_script(std::string message);
    static ScriptError memory_limit();
    static ScriptError time_limit();
    static ScriptError cancelled();

    // The display text, e.g. "runtime error (line 12): attempt to call a nil value".
    std::string fmt() const;

    bool operator==(const ScriptError&) const = default;
};

// The budgets of one engine.
struct ScriptLimits {
    // The most the script state may allocate in all, in bytes. Values above the
    // largest signed 64-bit number are treated as that number.
    std::uint64_t memory_limit = 64ull * 1024 * 1024;
    // Added to the execution clock's reading when the engine is created.
    std::chrono::nanoseconds time_limit = std::chrono::seconds(2);
};

// The standard limits of declaration reads and validation runs: 64 MiB, 2 s.
inline constexpr ScriptLimits kStandardScriptLimits{};

}  // namespace kelvanor::telemetry::scripting
