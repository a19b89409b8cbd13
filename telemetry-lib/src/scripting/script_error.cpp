/*
 * Builds script failures as plain values and turns them into display text. Each factory fills the
 * fields its kind uses and leaves the others zero or empty. fmt() then switches on the kind and
 * reads just those fields, so a kind and its fields have to be set together.
 */
#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

std::string line_suffix(const std::optional<std::uint32_t>& line) {
    return line ? " (line " + std::to_string(*line) + ")" : std::string();
}

}  // namespace

ScriptError ScriptError::compile(std::optional<std::uint32_t> line, std::string message) {
    return {ScriptErrorKind::Compile, line, std::move(message), 0, 0, {}};
}
ScriptError ScriptError::runtime(std::optional<std::uint32_t> line, std::string message) {
    return {ScriptErrorKind::Runtime, line, std::move(message), 0, 0, {}};
}
ScriptError ScriptError::invalid_script(std::string message) {
    return {ScriptErrorKind::InvalidScript, std::nullopt, std::move(message), 0, 0, {}};
}
ScriptError ScriptError::memory_limit() {
    // fmt() places this word in its sentence: "script exceeded the memory limit".
    return {ScriptErrorKind::LimitExceeded, std::nullopt, {}, 0, 0, "memory"};
}
ScriptError ScriptError::time_limit() {
    return {ScriptErrorKind::LimitExceeded, std::nullopt, {}, 0, 0, "time"};
}
ScriptError ScriptError::cancelled() {
    return {ScriptErrorKind::Cancelled, std::nullopt, {}, 0, 0, {}};
}

std::string ScriptError::fmt() const {
    switch (kind) {
        case ScriptErrorKind::Compile:
            return "compile error" + line_suffix(line) + ": " + message;
        case ScriptErrorKind::Runtime:
            return "runtime error" + line_suffix(line) + ": " + message;
        case ScriptErrorKind::InvalidScript:
            return "invalid script: " + message;
        case ScriptErrorKind::SampleCount:
            return "script returned " + std::to_string(returned) + " samples, expected " +
                   std::to_string(expected);
        case ScriptErrorKind::LimitExceeded:
            return "script exceeded the " + std::string(limit) + " limit";
        case ScriptErrorKind::Cancelled:
            return "script validation cancelled";
    }
    // Reached only when kind matches none of the cases above; the text is then empty.
    return {};
}

}  // namespace kelvanor::telemetry::scripting
