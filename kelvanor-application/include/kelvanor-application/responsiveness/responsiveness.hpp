#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kelvanor-application/responsiveness/headroom_readings.hpp"
#include "kelvanor-application/responsiveness/ui_step_ring.hpp"

namespace kelvanor::application {

// The kinds of step whose costs are counted apart; `retry` is a preparation step taken again
// after the job of the previous one failed.
enum class StepKind { commit, publication, preparation, retirement, retry };

inline constexpr std::uint64_t interaction_window_us = 150'000;
inline constexpr std::uint64_t interactive_step_budget_us = 4'000;
inline constexpr std::uint64_t max_interaction_deferral_us = 2'000'000;
inline constexpr std::size_t frame_sample_slots = 256;
inline constexpr std::size_t timing_sample_slots = 256;

// The one pacing record of deferred UI work: one step per main-window frame, a
// pause after each step as long as the step took, and only cheap steps while
// the person interacts (unless an expensive one has waited 2 s). Also the
// assistant-access gate. Every field is atomic; nothing locks or allocates.
// Instants are microseconds since `epoch`.
class Responsiveness {
  public:
    static std::shared_ptr<Responsiveness> create();

    std::uint64_t now_us() const;

    void set_assistant_access(bool enabled);
    std::uint64_t note_interaction();
    void begin_frame();
    // A frame of the main window: the last frame instant, then the next pacing slot opens.
    void note_main_window_frame();
    // A frame of any other window: the last frame instant alone.
    void note_window_frame();

    bool background_step_allowed();
    bool assistant_step_allowed();
    bool assistant_step_allowed_unpaced();
    bool background_step_allowed_unpaced();

    void record_step_cost(StepKind kind, std::chrono::nanoseconds duration);
    void record_ui_step(UiStepPhase phase, std::chrono::nanoseconds duration);
    void record_frame_cpu(std::chrono::nanoseconds construction,
                          std::chrono::nanoseconds submission);
    // One UI step the framework ran: its end instant and its duration, in microseconds
    // (saturating), go to slot `timing_sample_count` mod 256.
    void record_timing_sample(std::chrono::steady_clock::time_point start,
                              std::chrono::nanoseconds duration);

    bool assistant_admitted() const;
    std::optional<std::string_view> analysis_block_reason() const;
    bool background_admitted() const;

    void set_script_reload_requested_generation(std::uint64_t generation);
    void set_script_reload_completed_generation(std::uint64_t generation);

    // Interaction mode at the instant: less than 150,000 us since the last input.
    bool in_interaction(std::uint64_t now) const;

    const std::chrono::steady_clock::time_point epoch;
    HeadroomReadings headroom;
    UiStepRing ui_steps;
    UiStepRing channel_steps;
    std::atomic<std::uint64_t> last_interaction_us{0};
    std::atomic<std::uint64_t> ui_work_this_frame_us{0};
    std::atomic<std::uint64_t> ui_yield_until_us{0};
    std::atomic<std::uint64_t> ui_cost_estimate_us{0};
    std::atomic<std::uint64_t> ui_waiting_since_us{0};
    std::atomic<std::uint64_t> ui_steps_during_interaction{0};
    std::atomic<std::uint64_t> ui_steps_after_interaction_deferral{0};
    std::atomic<std::uint64_t> last_frame_us{0};
    // Instant the main window's last frame began; 0 until its first.
    std::atomic<std::uint64_t> last_main_frame_us{0};
    std::atomic<std::uint64_t> frame_count{0};
    std::array<std::atomic<std::uint64_t>, frame_sample_slots> frame_cpu_us{};
    std::array<std::atomic<std::uint64_t>, frame_sample_slots> submission_cpu_us{};
    std::atomic<std::uint64_t> timing_sample_count{0};
    std::array<std::atomic<std::uint64_t>, timing_sample_slots> timing_sample_end_us{};
    std::array<std::atomic<std::uint64_t>, timing_sample_slots> timing_sample_duration_us{};
    std::atomic<std::uint64_t> commit_count{0}, commit_max_us{0}, commit_last_us{0};
    std::atomic<std::uint64_t> publication_count{0}, publication_max_us{0};
    std::atomic<std::uint64_t> preparation_count{0}, preparation_max_us{0};
    std::atomic<std::uint64_t> retirement_count{0}, retirement_max_us{0};
    std::atomic<std::uint64_t> retry_count{0}, retry_max_us{0};
    std::atomic<std::uint64_t> script_reload_requested_generation{0};
    std::atomic<std::uint64_t> script_reload_completed_generation{0};
    std::atomic<std::uint64_t> script_reload_channels_updated{0};
    std::atomic<std::uint64_t> script_reload_failures{0};
    std::atomic<std::uint64_t> native_detectors_started{0};
    std::atomic<std::uint64_t> native_detectors_completed{0};
    std::atomic<std::uint64_t> native_detectors_failed{0};
    std::atomic<bool> assistant_access_enabled{false};
    // Preparations of assistant commands now running (see `RunningWork`).
    mutable std::atomic<std::uint64_t> running_work{0};
    std::atomic<bool> ui_step_used{false};

    // For tests: an epoch in the past, so that instants can be placed freely.
    explicit Responsiveness(std::chrono::steady_clock::time_point epoch_instant)
        : epoch(epoch_instant) {}

  private:
    bool step_allowed(bool assistant_gate, bool paced);
    void record_common(std::uint64_t cost);
};

// Duration in whole microseconds rounded up (a step of 1 ns costs 1 us).
std::uint64_t step_cost_us(std::chrono::nanoseconds duration);

}  // namespace kelvanor::application
