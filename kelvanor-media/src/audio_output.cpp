/*
 * Passes samples from one thread to the sound callback through a lock-free ring, and estimates
 * from the frames handed over how much has been heard. The callback drains the ring, fills any
 * shortfall with silence and counts whole frames, which played_time_us turns into microseconds.
 * The ring relies on one pushing and one popping thread, as each side writes just its own index.
 */
#include "kelvanor-media/audio_output.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::media {

// One slot stays empty so that equal indices mean an empty ring, not a full one: capacity 4 gets 5
// slots.
SampleRing::SampleRing(std::size_t capacity) : slots_(capacity + 1) {}

bool SampleRing::push(float sample) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t next = (head + 1) % slots_.size();
    if (next == tail_.load(std::memory_order_acquire))
        return false;
    slots_[head] = sample;
    // The release store publishes the sample written above; moved earlier, the consumer could read
    // a stale slot.
    head_.store(next, std::memory_order_release);
    return true;
}

bool SampleRing::pop(float& sample) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire))
        return false;
    sample = slots_[tail];
    tail_.store((tail + 1) % slots_.size(), std::memory_order_release);
    return true;
}

// Writes the read index, so it must run on the popping thread.
void SampleRing::clear_from_consumer() {
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
}

// Holds a fifth of a second: 48000 Hz stereo gives 2 * 9600 = 19200 samples.
std::size_t sample_ring_capacity(std::uint32_t sample_rate, std::uint16_t channels) {
    return static_cast<std::size_t>(channels) * std::max<std::size_t>(sample_rate / 5, 2);
}

void audio_output_callback(AudioCallbackContext& context, float* out, std::size_t samples) {
    AudioOutputState& state = *context.state;
    const std::uint64_t flush = state.flush_generation.load(std::memory_order_acquire);
    if (flush != context.seen_flush_generation) {
        context.ring->clear_from_consumer();
        context.seen_flush_generation = flush;
        std::fill(out, out + samples, 0.0F);
        state.last_buffer_frames.store(0);
        return;
    }
    // The ring is left untouched here, so playback resumes at the sample where it stopped.
    if (state.held.load() || !context.audible->load()) {
        std::fill(out, out + samples, 0.0F);
        state.last_buffer_frames.store(0);
        return;
    }
    const std::uint16_t channels = std::max<std::uint16_t>(state.channels.load(), 1);
    state.last_buffer_frames.store(samples / channels);
    const float volume = state.volume.load();
    std::size_t taken = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        float sample = 0.0F;
        if (context.ring->pop(sample)) {
            ++taken;
            if (volume != 1.0F)
                sample *= volume;
        }
        out[i] = sample;
    }
    // Silence from an underrun is not counted, so the clock stalls instead of running ahead.
    state.frames_played.fetch_add(taken / channels);
}

std::int64_t played_time_us(const AudioOutputState& state) {
    // The newest buffer counts as not yet heard: 48000 frames played less 480 at 48000 Hz gives
    // 990000 us.
    const std::uint64_t played = state.frames_played.load();
    const std::uint64_t buffer = state.last_buffer_frames.load();
    const double frames = played > buffer ? static_cast<double>(played - buffer) : 0.0;
    const double us = frames * 1'000'000.0 / std::max<std::uint32_t>(state.sample_rate.load(), 1);
    if (std::isnan(us))
        return 0;
    // Converting an out-of-range double to an integer is undefined, hence the cap before the cast.
    if (us >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(us);
}

}  // namespace kelvanor::media
