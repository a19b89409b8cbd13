#include "telemetry-lib/scripting/session/captured_output_slots.hpp"

namespace kelvanor::telemetry::scripting {

std::expected<void, ScriptError> CapturedOutputSlots::record(std::uint64_t index,
                                                             std::optional<double> value) {
    if (index >= states_.size()) {
        return std::unexpected(
            ScriptError::invalid_script("Math output is outside the captured input boundary"));
    }
    if (states_[index] != State::Pending) {
        return std::unexpected(
            ScriptError::invalid_script("Math output was already emitted for this timestamp"));
    }
    if (value) {
        values_[index] = *value;
        states_[index] = State::Value;
    } else {
        states_[index] = State::Gap;
    }
    ++settled_;
    return {};
}

}  // namespace kelvanor::telemetry::scripting
