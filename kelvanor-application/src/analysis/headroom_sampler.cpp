/*
 * A detached background thread samples the machine's load into the atomics of the Responsiveness
 * tracker. It holds the tracker weakly and locks it afresh on each pass, so it ends by itself once
 * the last owner is gone. A pass either clears the sampler because there is nothing to sample for,
 * counts a deferral because the user is interacting, or takes a sample. CPU load is the difference
 * between two successive readings, so the first tick after a start or a reset yields no
 * percentage.
 */
#include "kelvanor-application/analysis/headroom_sampler.hpp"

#include <limits>
#include <thread>

#include "kelvanor-platform/system_load.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto sample_period = std::chrono::milliseconds(250);
constexpr auto counter_period = std::chrono::seconds(1);
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Negative durations become 0; cast to unsigned, -1 would turn into a value near 2^64.
std::uint64_t micros(Clock::duration duration) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count()));
}

// A failed exchange reloads `seen`, so the loop ends once the candidate is stored or another
// thread has stored something at least as large.
void raise_to_at_least(std::atomic<std::uint64_t>& value, std::uint64_t candidate) {
    std::uint64_t seen = value.load();
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate)) {
    }
}

void run_headroom_sampler(std::weak_ptr<Responsiveness> weak) {
    platform::set_current_thread_name("kelvanor-headroom");
    // The sampler never competes with the user's work.
    platform::enter_background_thread_mode();
    HeadroomSampler sampler;
    while (true) {
        {
            // The strong reference must end with this block, before the sleep. Held across the
            // sleep, it would keep the tracker alive and the lock would never fail.
            auto tracker = weak.lock();
            if (!tracker) {
                return;
            }
            HeadroomReadings& readings = tracker->headroom;
            if (!tracker->assistant_admitted() && readings.native_or_analysis_jobs.load() == 0) {
                sampler.reset();
                readings.last_sample_us.store(0);
            } else {
                // The first instants after start count as interaction too.
                if (tracker->in_interaction(tracker->now_us())) {
                    readings.interaction_deferrals.fetch_add(1);
                } else {
                    sampler.tick(*tracker);
                }
            }
        }
        std::this_thread::sleep_for(sample_period);
    }
}

}  // namespace

struct HeadroomSampler::State {
    std::optional<platform::SystemTimes> previous_cpu;
    std::optional<Clock::time_point> cpu_at;
    std::optional<platform::LoadCounterQuery> counters;
    std::optional<Clock::time_point> counters_at;
};

HeadroomSampler::HeadroomSampler() : state_(std::make_unique<State>()) {}
HeadroomSampler::~HeadroomSampler() = default;

void HeadroomSampler::reset() {
    *state_ = State{};
}

void HeadroomSampler::tick(Responsiveness& tracker) {
    HeadroomReadings& readings = tracker.headroom;
    const auto now = Clock::now();
    if (state_->cpu_at && now - *state_->cpu_at < sample_period) {
        return;
    }
    // At least 1, because the thread's loop stores 0 in last_sample_us to mark that sampling is
    // off.
    const std::uint64_t tick_us = std::max<std::uint64_t>(micros(now - tracker.epoch), 1);
    state_->cpu_at = now;
    readings.samples.fetch_add(1);
    if (const auto times = platform::read_system_times()) {
        const auto& previous = state_->previous_cpu;
        // Equal totals would divide by zero below. Example: total 1000 to 1400 and idle 700 to
        // 1000 give dt 400, di 300, busy 100, and 100 * 100 / 400 stores 25 percent.
        if (previous && times->total > previous->total) {
            const std::uint64_t dt = times->total - previous->total;
            const std::uint64_t di =
                times->idle > previous->idle ? times->idle - previous->idle : 0;
            const std::uint64_t busy = dt > di ? dt - di : 0;
            const std::uint64_t scaled = busy > u64_max / 100 ? u64_max : busy * 100;
            readings.cpu_busy_percent.store(scaled / dt);
        }
        state_->previous_cpu = times;
    }
    if (!state_->counters_at || now - *state_->counters_at >= counter_period) {
        // Noted before collecting, so a failing query is tried again after a second and not on the
        // next tick.
        state_->counters_at = now;
        if (!state_->counters) {
            state_->counters.emplace();
        }
        auto collected = state_->counters->collect();
        readings.disk_gpu_samples.fetch_add(1);
        if (collected) {
            readings.disk_gpu_error_code.store(0);
            readings.gpu_engine_permille.store(collected->gpu_engine_permille);
            readings.disk_busy_permille.store(collected->disk_busy_permille);
            readings.disk_latency_us.store(collected->disk_latency_us);
        } else {
            // The three gauges keep their last good values here; only the error code tells that
            // they are old.
            readings.disk_gpu_error_code.store(collected.error());
        }
    }
    raise_to_at_least(readings.sample_max_us, micros(Clock::now() - now));
    readings.last_sample_us.store(tick_us);
}

void ensure_headroom_sampler(const std::shared_ptr<Responsiveness>& tracker) {
    if (tracker->headroom.started.exchange(true)) {
        return;
    }
    try {
        std::thread(run_headroom_sampler, std::weak_ptr<Responsiveness>(tracker)).detach();
    } catch (const std::system_error&) {
        // No thread: the readings stay empty and the report says so.
    }
}

}  // namespace kelvanor::application
