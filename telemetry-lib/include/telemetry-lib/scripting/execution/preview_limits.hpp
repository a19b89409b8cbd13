#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// Limits of a bounded (preview or isolated) pass: a wall-clock deadline and a
// byte allowance for the inputs it reads. Without a deadline nothing is charged.
struct PreviewLimits {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::uint64_t input_storage_bytes = 0;
    // The allowance of the run's output: a slot of 9 bytes per input row and a 512-byte margin
    // must fit, and every emission is charged to what the slots leave. None: unlimited.
    std::optional<std::uint64_t> output_storage_bytes = std::nullopt;
};

inline constexpr std::uint64_t kOutputSlotBytes = 9;
inline constexpr std::uint64_t kOutputStorageMarginBytes = 512;

// Bytes a bounded pass needs before it reads inputs: a fixed part and a part
// per channel input; nested script inputs cost a value slot per outing row.
inline constexpr std::uint64_t kInputStorageBaseBytes = 8192;
inline constexpr std::uint64_t kInputStoragePerChannelBytes = 16384;
inline constexpr std::uint64_t kNestedInputBytesPerRow = 512;

// The limits a run can pass besides the engine's memory and time: each is a
// LimitExceeded error named by what ran out, displayed "script exceeded the
// {} limit".
enum class RunLimit : std::uint8_t {
    PreviewExecution,
    NativeInputStorage,
    NestedScriptInputStorage,
    NativeCalculatedInputStorage,
    NativeOutputStorage,
};

std::string_view run_limit_name(RunLimit limit);
ScriptError run_limit_error(RunLimit limit);

}  // namespace kelvanor::telemetry::scripting
