#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// Why an engine stopped a run on its own: set by the engine's poll, never
// derived from message text.
enum class EngineInterrupt : std::uint8_t { None, Cancelled, TimeLimit };

// A failure reported by the VM after a load or a call.
struct VmFailure {
    enum class Kind : std::uint8_t { Syntax, Memory, Runtime };
    Kind kind = Kind::Runtime;
    std::string message;  // the error value rendered as text
    EngineInterrupt interrupt = EngineInterrupt::None;
    bool allocation_refused = false;  // the memory limit refused an allocation during the run
};

// The line a message names: ":3: x" and "3: x" give 3, "[string \"c\"]:14: x"
// gives 14; nothing when no line is written.
std::optional<std::uint32_t> error_line(std::string_view message);

// The ScriptError of a failure. Interrupts are classified by the engine's flag,
// so a script cannot forge a time-limit or cancellation error by its text.
ScriptError to_script_error(const VmFailure& failure);

}  // namespace kelvanor::telemetry::scripting
