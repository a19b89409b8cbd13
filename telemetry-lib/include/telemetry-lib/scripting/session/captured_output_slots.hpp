#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// One output slot per captured input sample: each moves once, from pending to
// a gap or to a value, so a sample receives at most one output.
//
// The slots are kept in blocks that a shared copy holds with them: sharing
// costs a pointer per block, and the first write to a shared block copies
// that block alone, so a snapshot handed to a reader never changes under it
// while the run goes on writing.
class CapturedOutputSlots {
  public:
    enum class State : std::uint8_t { Pending = 0, Gap = 1, Value = 2 };

    explicit CapturedOutputSlots(std::size_t count) { extend_to(count); }
    CapturedOutputSlots(CapturedOutputSlots&&) noexcept = default;
    CapturedOutputSlots& operator=(CapturedOutputSlots&&) noexcept = default;
    // Copies only through share(), which the writer calls.
    CapturedOutputSlots(const CapturedOutputSlots&) = delete;
    CapturedOutputSlots& operator=(const CapturedOutputSlots&) = delete;

    // A copy holding the same blocks; neither this nor the copy writes into
    // them again.
    CapturedOutputSlots share();

    // Refuses an index at or past the boundary and a slot already written; a
    // refused output changes nothing.
    std::expected<void, ScriptError> record(std::uint64_t index, std::optional<double> value);

    std::size_t size() const { return size_; }
    // Moves the boundary out to `count` slots (a growing input); never inward.
    void extend_to(std::size_t count);
    std::uint64_t settled() const { return settled_; }
    State state(std::size_t index) const { return block(index).states[index % kBlockSlots]; }
    // The value of a slot that holds one; pending and gap slots read as absent.
    std::optional<double> value(std::size_t index) const {
        return state(index) == State::Value ? std::optional(stored_value(index)) : std::nullopt;
    }
    double stored_value(std::size_t index) const {
        return block(index).values[index % kBlockSlots];
    }

  private:
    static constexpr std::size_t kBlockSlots = 1024;
    struct Block {
        std::array<double, kBlockSlots> values{};
        std::array<State, kBlockSlots> states{};
    };
    struct Held {
        std::shared_ptr<Block> block;
        bool shared = false;  // another copy holds it: copy before writing
    };

    const Block& block(std::size_t index) const { return *blocks_[index / kBlockSlots].block; }
    Block& writable_block(std::size_t index);

    std::vector<Held> blocks_;
    std::size_t size_ = 0;
    std::uint64_t settled_ = 0;
};

}  // namespace kelvanor::telemetry::scripting
