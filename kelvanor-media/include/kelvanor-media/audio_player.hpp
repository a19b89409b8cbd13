#pragma once
// The sound track of the clip the video panel shows, played at the panel's speed and volume and
// kept in step with the panel's media clock. The handle is used on the UI thread only and never
// waits: every change publishes a new snapshot of what the player is asked to do. A worker thread
// "kelvanor-audio" owns the output stream and the clip's decoding; it follows the snapshots,
// nudges the tempo by at most 3 % to follow the position it is told, and seeks only after a load
// or a speed change. Positions are microseconds of media time from the clip's start.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kelvanor::media {

struct AudioOutputState;

namespace testing {
struct AudioPlayerProbe;
}

struct AudioControlState {
    std::optional<std::pair<std::uint64_t, std::int64_t>> seek;  // (generation, position)
    std::uint64_t generation = 0;
    std::uint64_t interrupt_generation = 0;
    std::uint64_t source_generation = 0;
    std::shared_ptr<const std::filesystem::path> source;
    std::int64_t start_us = 0;
    float volume = 1.0F;
    float speed = 1.0F;
};

// Shared by the handle and the worker.
struct AudioControl {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::shared_ptr<const AudioControlState>> current;
    std::atomic<std::uint64_t> latest_interrupt{0};
    // The output's counters once the worker has its stream; never while it has none.
    std::atomic<std::shared_ptr<const AudioOutputState>> output;
};

// A finite volume clamped to 0..1, else 0; a finite speed clamped to 0.01..100, else 1.
float audio_volume(double volume);
float audio_speed(double speed);

// Waits until every audio worker has ended, at most `patience`; whether they all did. A program
// calls it before its statics go, as a worker that is still stopping may still log.
bool wait_for_audio_workers(std::chrono::milliseconds patience);

class AudioPlayer {
  public:
    // Starts the worker; the system's error text when it refuses a thread. The output plays
    // samples only while `audible` is set.
    static std::expected<AudioPlayer, std::string> create(
        double volume, double speed, std::shared_ptr<std::atomic<bool>> audible);
    AudioPlayer(AudioPlayer&&) noexcept = default;
    AudioPlayer& operator=(AudioPlayer&&) noexcept = default;
    // Stops the worker without waiting for it.
    ~AudioPlayer();

    void load(const std::filesystem::path& path, std::int64_t start_us);
    void unload(bool interrupt);
    void seek(bool interrupt, std::int64_t position_us);
    void set_volume(bool interrupt, double volume);
    void set_speed(bool interrupt, double speed);

  private:
    // The audio tests read the snapshot the worker follows and the output's counters.
    friend struct testing::AudioPlayerProbe;

    explicit AudioPlayer(std::shared_ptr<AudioControl> control) : control_(std::move(control)) {}
    template <class Change>
    void publish(bool interrupt, Change change);

    std::shared_ptr<AudioControl> control_;
};

// The tempo stages for a speed: halving or doubling stages until the rest lies in 0.5..2, then
// the adjustable stage "tempo0" at that rest. The rest is the stage's base tempo.
struct TempoChain {
    std::string stages;
    float base = 1.0F;
};
TempoChain audio_tempo_chain(float speed);
// The filter description from the decoded samples to the output's stereo floats.
std::string audio_filter_description(std::uint32_t sample_rate, float speed);

// The tempo that moves the played position towards the target: at most 3 % faster or slower
// than the base tempo, within 0.5..2. `drift_us` is the target less the played position.
float drift_corrected_tempo(std::int64_t drift_us, float tempo_base);

}  // namespace kelvanor::media
