/*
 * Keeps one write-once slot per captured input in fixed-size blocks that several copies can share.
 * Sharing copies block pointers and flags both sides; a flagged block is cloned before its holder
 * first writes to it, so neither side sees the other's later records.
 */
#include "telemetry-lib/scripting/session/captured_output_slots.hpp"

namespace kelvanor::telemetry::scripting {

CapturedOutputSlots CapturedOutputSlots::share() {
    CapturedOutputSlots copy(0);
    copy.size_ = size_;
    copy.settled_ = settled_;
    copy.blocks_.reserve(blocks_.size());
    for (Held& held : blocks_) {
        held.shared = true;
        copy.blocks_.push_back({held.block, true});
    }
    return copy;
}

void CapturedOutputSlots::extend_to(std::size_t count) {
    if (count <= size_)
        return;
    // Rounds up to whole blocks: if a block held 4 slots, a count of 9 would need 3.
    const std::size_t blocks = (count + kBlockSlots - 1) / kBlockSlots;
    while (blocks_.size() < blocks)
        blocks_.push_back({std::make_shared<Block>(), false});
    size_ = count;
}

CapturedOutputSlots::Block& CapturedOutputSlots::writable_block(std::size_t index) {
    Held& held = blocks_[index / kBlockSlots];
    if (held.shared) {
        held.block = std::make_shared<Block>(*held.block);
        held.shared = false;
    }
    return *held.block;
}

std::expected<void, ScriptError> CapturedOutputSlots::record(std::uint64_t index,
                                                             std::optional<double> value) {
    if (index >= size_) {
        return std::unexpected(
            ScriptError::invalid_script("Math output is outside the captured input boundary"));
    }
    // Checked before a writable block is requested, so a refused record neither clones a block nor
    // changes the settled count.
    if (state(index) != State::Pending) {
        return std::unexpected(
            ScriptError::invalid_script("Math output was already emitted for this timestamp"));
    }
    Block& block = writable_block(index);
    const std::size_t slot = index % kBlockSlots;
    if (value) {
        block.values[slot] = *value;
        block.states[slot] = State::Value;
    } else {
        block.states[slot] = State::Gap;
    }
    // Gaps count as settled too, and a slot is counted once because it must be pending to get
    // here.
    ++settled_;
    return {};
}

}  // namespace kelvanor::telemetry::scripting
