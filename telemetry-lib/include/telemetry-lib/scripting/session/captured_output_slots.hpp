#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// One output slot per captured input sample: each moves once, from pending to
// a gap or to a value, so a sample receives at most one output.
class CapturedOutputSlots {
  public:
    enum class State : std::uint8_t { Pending = 0, Gap = 1, Value = 2 };

    explicit CapturedOutputSlots(std::size_t count) : values_(count, 0.0), states_(count) {}

    // Refuses an index at or past the boundary and a slot already written; a
    // refused output changes nothing.
    std::expected<void, ScriptError> record(std::uint64_t index, std::optional<double> value);

    std::size_t size() const { return states_.size(); }
    // Moves the boundary out to `count` slots (a growing input); never inward.
    void extend_to(std::size_t count) {
        if (count > states_.size()) {
            values_.resize(count, 0.0);
            states_.resize(count, State::Pending);
        }
    }
    std::uint64_t settled() const { return settled_; }
    State state(std::size_t index) const { return states_[index]; }
    // The value of a slot that holds one; pending and gap slots read as absent.
    std::optional<double> value(std::size_t index) const {
        return states_[index] == State::Value ? std::optional(values_[index]) : std::nullopt;
    }
    double stored_value(std::size_t index) const { return values_[index]; }

  private:
    std::vector<double> values_;
    std::vector<State> states_;
    std::uint64_t settled_ = 0;
};

}  // namespace kelvanor::telemetry::scripting
