#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// The phases of a UI step, by value 0 to 28.
enum class UiStepPhase : std::uint8_t {
    factory,
    validation,
    page_header,
    channel,
    channel_lap,
    axis,
    plot,
    widget_row,
    widget,
    widget_row_assembly,
    page_finalize,
    commit,
    retirement,
    channel_context,
    channel_capture,
    channel_spawn,
    channel_cache,
    commit_validation,
    commit_structure,
    commit_publication,
    commit_persistence,
    commit_activation,
    commit_swap,
    commit_invalidation,
    settings_control,
    capture_submit,
    capture_readiness,
    capture_unmap,
    capture_setup,
};

inline constexpr std::size_t ui_step_phase_count = 29;

// The phase's name; "unknown" above 28.
std::string_view ui_step_phase_name(std::uint8_t phase);

// Recent UI-step timings: 256 packed entries (0 = empty), the overall peak and
// one peak per phase. Entry bits from the low end: total us (16), body us (16),
// phase (8), location (16). Lock-free; one writer at a time per slot.
struct UiStepRing {
    std::array<std::atomic<std::uint64_t>, 256> slots{};
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> peak{0};
    std::array<std::atomic<std::uint64_t>, ui_step_phase_count> phase_peaks{};

    // Durations become whole microseconds rounded up, capped at 65,535.
    void record(UiStepPhase phase, std::uint16_t location, std::chrono::nanoseconds body,
                std::chrono::nanoseconds total);

    // {"retained", "largest_steps" (at most 16), "phase_peaks"}.
    Json summary() const;
};

}  // namespace kelvanor::application
