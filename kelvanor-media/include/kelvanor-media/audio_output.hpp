#pragma once
// The output side of the audio player: a ring of samples that the decoding worker fills and the
// system's output callback drains, and the counters both keep. The callback runs on the output
// device's real-time thread: it never blocks, never allocates and takes no lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvanor::media {

// One producer (the worker) and one consumer (the output callback), 32-bit float samples
// interleaved by channel.
class SampleRing {
  public:
    explicit SampleRing(std::size_t capacity);
    // False when the ring is full.
    bool push(float sample);
    // False when the ring is empty.
    bool pop(float& sample);
    void clear_from_consumer();
    std::size_t capacity() const { return slots_.size() - 1; }

  private:
    std::vector<float> slots_;
    std::atomic<std::size_t> head_{0};  // next slot to write
    std::atomic<std::size_t> tail_{0};  // next slot to read
};

// 200 ms of sound, at least two frames.
std::size_t sample_ring_capacity(std::uint32_t sample_rate, std::uint16_t channels);

struct AudioOutputState {
    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> frames_played{0};
    std::atomic<std::int64_t> base_position_us{0};
    std::atomic<std::uint64_t> flush_generation{0};
    std::atomic<std::uint64_t> last_buffer_frames{0};
    std::atomic<float> volume{1.0F};
    std::atomic<float> speed{1.0F};
    std::atomic<float> tempo_base{1.0F};
    std::atomic<std::uint32_t> sample_rate{48'000};
    std::atomic<std::uint16_t> channels{2};
    std::atomic<bool> held{true};
    std::atomic<bool> resync_pending{false};
};

// What the callback keeps between calls.
struct AudioCallbackContext {
    std::shared_ptr<SampleRing> ring;
    std::shared_ptr<AudioOutputState> state;
    std::shared_ptr<std::atomic<bool>> audible;
    std::uint64_t seen_flush_generation = 0;
};

// Fills one device buffer of `samples` interleaved samples: silence after a flush (dropping what
// the ring held), while held or inaudible; else the ring's samples times the volume, silence
// where the ring runs dry.
void audio_output_callback(AudioCallbackContext& context, float* out, std::size_t samples);

// The media time the output has played past the base position: the frames taken from the ring
// less the device buffer being played, in microseconds.
std::int64_t played_time_us(const AudioOutputState& state);

}  // namespace kelvanor::media
