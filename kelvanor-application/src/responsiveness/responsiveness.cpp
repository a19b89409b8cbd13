/*
 * Paces UI work steps so that they give way to user interaction, and collects timing figures. A
 * caller asks one of the `step_allowed` variants, runs the step, then reports its duration through
 * record_step_cost or record_ui_step; the report feeds the cost estimate and yield time by which
 * the next question is judged. begin_frame has to run for each new frame, or paced steps stay
 * refused after the first one. The shared state is atomic fields updated one at a time, not under
 * a common lock.
 */
#include "kelvanor-application/responsiveness/responsiveness.hpp"

#include <limits>

namespace kelvanor::application {
namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > u64_max - b ? u64_max : a + b;
}

std::uint64_t difference(std::uint64_t later, std::uint64_t earlier) {
    return later > earlier ? later - earlier : 0;
}

void store_max(std::atomic<std::uint64_t>& target, std::uint64_t value) {
    std::uint64_t current = target.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends once another thread has stored a value
    // at least as large.
    while (current < value && !target.compare_exchange_weak(current, value)) {
    }
}

std::uint64_t floor_micros(std::chrono::nanoseconds duration) {
    return duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count()) / 1000;
}

}  // namespace

// Rounds up, unlike floor_micros, so a step that took any time costs at least 1: 1,500 ns gives 2
// here and 1 there.
std::uint64_t step_cost_us(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) {
        return 0;
    }
    const auto ns = static_cast<std::uint64_t>(duration.count());
    return ns / 1000 + (ns % 1000 != 0 ? 1 : 0);
}

std::shared_ptr<Responsiveness> Responsiveness::create() {
    return std::make_shared<Responsiveness>(std::chrono::steady_clock::now());
}

std::uint64_t Responsiveness::now_us() const {
    const auto elapsed = std::chrono::steady_clock::now() - epoch;
    if (elapsed.count() < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void Responsiveness::set_assistant_access(bool enabled) {
    assistant_access_enabled.store(enabled);
}

std::uint64_t Responsiveness::note_interaction() {
    const std::uint64_t now = now_us();
    last_interaction_us.store(now);
    return now;
}

void Responsiveness::begin_frame() {
    ui_work_this_frame_us.store(0);
    ui_step_used.store(false);
}

void Responsiveness::note_main_window_frame() {
    note_window_frame();
    // Copies the time that note_window_frame has just stored, so that call must come first.
    last_main_frame_us.store(last_frame_us.load());
    begin_frame();
}

void Responsiveness::note_window_frame() {
    last_frame_us.store(now_us());
}

bool Responsiveness::in_interaction(std::uint64_t now) const {
    return difference(now, last_interaction_us.load()) < interaction_window_us;
}

// Asking is not free of effects: during interaction it can start the wait of a costly step, and
// outside interaction it clears it.
bool Responsiveness::step_allowed(bool assistant_gate, bool paced) {
    if (assistant_gate && !assistant_access_enabled.load()) {
        return false;
    }
    if (ui_yield_until_us.load() > now_us()) {
        return false;
    }
    if (paced && ui_step_used.load()) {
        return false;
    }
    const std::uint64_t now = now_us();
    if (!in_interaction(now)) {
        // A wait left standing would let the first costly step of the next interaction count old
        // time.
        ui_waiting_since_us.store(0);
        return true;
    }
    if (ui_cost_estimate_us.load() <= interactive_step_budget_us) {
        return true;
    }
    std::uint64_t expected = 0;
    // The first refusal stores the start of the wait, with 1 in place of 0 because 0 means that
    // nothing waits. If a wait is already running, the exchange fails and loads its start into
    // expected, from which the last line measures.
    if (ui_waiting_since_us.compare_exchange_strong(expected, now == 0 ? 1 : now)) {
        return false;
    }
    // After the longest deferral the step may run even during interaction, so steady input cannot
    // hold it back for good.
    return difference(now, expected) >= max_interaction_deferral_us;
}

bool Responsiveness::background_step_allowed() {
    return step_allowed(false, true);
}
bool Responsiveness::assistant_step_allowed() {
    return step_allowed(true, true);
}
bool Responsiveness::assistant_step_allowed_unpaced() {
    return step_allowed(true, false);
}
bool Responsiveness::background_step_allowed_unpaced() {
    return step_allowed(false, false);
}

void Responsiveness::record_common(std::uint64_t cost) {
    const std::uint64_t now = now_us();
    // Read before the update below, because the counters go by the estimate that stood before this
    // step.
    std::uint64_t estimate = ui_cost_estimate_us.load();
    if (in_interaction(now)) {
        if (estimate <= interactive_step_budget_us) {
            ui_steps_during_interaction.fetch_add(1);
        } else {
            ui_steps_after_interaction_deferral.fetch_add(1);
        }
    }
    // A dear step raises the estimate at once, while cheaper ones lower it by at most about half:
    // from 8,000, steps costing 1,000 give 4,000, 2,000, then 1,000. A failed exchange reloads
    // estimate and the new value is worked out again.
    while (!ui_cost_estimate_us.compare_exchange_weak(estimate, std::max(estimate / 2, cost))) {
    }
    ui_waiting_since_us.store(0);
    ui_work_this_frame_us.fetch_add(cost);
    ui_step_used.store(true);
    // Further steps wait as long as this one took, at least 1 µs: a cost of 300 recorded at 10,000
    // blocks until 10,300. store_max keeps a shorter step from pulling that time back.
    const std::uint64_t until = saturating_add(now, cost == 0 ? 1 : cost);
    store_max(ui_yield_until_us, until);
}

void Responsiveness::record_step_cost(StepKind kind, std::chrono::nanoseconds duration) {
    const std::uint64_t cost = step_cost_us(duration);
    switch (kind) {
        case StepKind::commit:
            commit_last_us.store(cost);
            store_max(commit_max_us, cost);
            commit_count.fetch_add(1);
            break;
        case StepKind::publication:
            publication_count.fetch_add(1);
            store_max(publication_max_us, cost);
            break;
        case StepKind::preparation:
            preparation_count.fetch_add(1);
            store_max(preparation_max_us, cost);
            break;
        case StepKind::retirement:
            retirement_count.fetch_add(1);
            store_max(retirement_max_us, cost);
            break;
        case StepKind::retry:
            retry_count.fetch_add(1);
            store_max(retry_max_us, cost);
            break;
    }
    record_common(cost);
}

void Responsiveness::record_ui_step(UiStepPhase phase, std::chrono::nanoseconds duration) {
    ui_steps.record(phase, 0, duration, duration);
    record_common(step_cost_us(duration));
}

void Responsiveness::record_frame_cpu(std::chrono::nanoseconds construction,
                                      std::chrono::nanoseconds submission) {
    const std::uint64_t a = floor_micros(construction);
    const std::uint64_t b = floor_micros(submission);
    // Both rings use the same slot, and the count rises after they are filled. Choosing the slot
    // and counting are separate operations, so calls must not overlap if each is to get its own
    // slot.
    const std::size_t slot = frame_count.load() % frame_sample_slots;
    frame_cpu_us[slot].store(saturating_add(a, b));
    submission_cpu_us[slot].store(b);
    frame_count.fetch_add(1);
}

void Responsiveness::record_timing_sample(std::chrono::steady_clock::time_point start,
                                          std::chrono::nanoseconds duration) {
    const std::uint64_t start_us =
        floor_micros(std::chrono::duration_cast<std::chrono::nanoseconds>(start - epoch));
    const std::uint64_t duration_us = floor_micros(duration);
    const std::size_t slot = timing_sample_count.load() % timing_sample_slots;
    timing_sample_end_us[slot].store(saturating_add(start_us, duration_us));
    timing_sample_duration_us[slot].store(duration_us);
    timing_sample_count.fetch_add(1);
}

bool Responsiveness::assistant_admitted() const {
    return assistant_access_enabled.load();
}

std::optional<std::string_view> Responsiveness::analysis_block_reason() const {
    if (!assistant_access_enabled.load()) {
        return "assistant_access_disabled";
    }
    return std::nullopt;
}

// Derived from the block reason, so a reason added there also turns this false.
bool Responsiveness::background_admitted() const {
    return !analysis_block_reason().has_value();
}

void Responsiveness::set_script_reload_requested_generation(std::uint64_t generation) {
    script_reload_requested_generation.store(generation);
}

void Responsiveness::set_script_reload_completed_generation(std::uint64_t generation) {
    script_reload_completed_generation.store(generation);
}

}  // namespace kelvanor::application
