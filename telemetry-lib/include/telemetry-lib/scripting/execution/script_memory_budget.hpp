#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// One byte budget shared by the outputs that script runs of the process keep.
// A run's script state is not charged here: the engine's memory limit bounds
// each state on its own, and a kept run (a detector's) holds its state for as
// long as it is kept, so charging states would refuse runs by how many are
// open rather than by what they use.
// When a reservation does not fit, the reclaimer is asked to let go of kept
// runs (least recently used first) until it fits or nothing is left.
inline constexpr std::uint64_t kDefaultScriptMemoryBudget = 1ull << 30;

// Called without any lock held; returns false when it has nothing more to
// release. One reclaimer per process (the script run cache).
void set_script_memory_reclaimer(std::function<bool()> reclaimer);

// Bytes held from the budget; given back when dropped.
class MemoryReservation {
  public:
    MemoryReservation() = default;
    explicit MemoryReservation(std::uint64_t bytes) : bytes_(bytes) {}
    MemoryReservation(MemoryReservation&& other) noexcept : bytes_(other.bytes_) {
        other.bytes_ = 0;
    }
    ~MemoryReservation();

    std::uint64_t bytes() const { return bytes_; }

  private:
    std::uint64_t bytes_ = 0;
};

// The memory-limit error when the bytes cannot be had even after reclaiming.
std::expected<MemoryReservation, ScriptError> reserve_script_memory(std::uint64_t bytes);

}  // namespace kelvanor::telemetry::scripting
