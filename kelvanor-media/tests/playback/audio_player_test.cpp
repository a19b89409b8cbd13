/*
 * Tests the audio player from plain arithmetic up to real decoding. The first tests call the
 * tempo, limit, drift and played-time functions directly, and CallbackRun drives the output
 * callback by hand over a small ring. The later ones create an AudioPlayer on an ALSA null device,
 * wait until its worker has opened an output, load a clip and seek, then poll the atomics in the
 * shared AudioOutputState to see what is played. There the NullAudioDevice has to come before the
 * player, which opens the configured default device. AudioLogTap attaches sinks that show when the
 * worker reached a certain point.
 */
#include "kelvanor-media/audio_player.hpp"

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "kelvanor-media/audio_output.hpp"
#include "kelvanor-media/media_log.hpp"
#include "support/media_probes.hpp"
#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

using namespace std::chrono_literals;

// The adjustable stage works between 0.5 and 2, and fixed stages before it take up the rest of the
// speed. For 0.01, six halvings leave 0.01 x 64 = 0.64; for 100, six doublings leave 100 / 64 =
// 1.5625. `base` is the share left to the adjustable stage.
TEST(AudioPlayer, TheTempoChainHalvesOrDoublesUntilTheAdjustableStageIsWithinItsRange) {
    struct Case {
        float speed;
        std::string stages;
        float base;
    };
    const std::string half = "atempo=0.5,";
    const std::string twice = "atempo=2.0,";
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const Case cases[] = {
        {1.0F, "atempo@tempo0=tempo=1.000000", 1.0F},
        {0.25F, half + "atempo@tempo0=tempo=0.500000", 0.5F},
        {3.0F, twice + "atempo@tempo0=tempo=1.500000", 1.5F},
        {0.01F, times(half, 6) + "atempo@tempo0=tempo=0.640000", 0.64F},
        {100.0F, times(twice, 6) + "atempo@tempo0=tempo=1.562500", 1.5625F},
    };
    for (const Case& c : cases) {
        const TempoChain chain = audio_tempo_chain(c.speed);
        // The filter text is compared exactly, with its six decimals, while the base is a computed
        // float and gets a tolerance.
        EXPECT_EQ(chain.stages, c.stages) << c.speed;
        EXPECT_NEAR(chain.base, c.base, 1e-5) << c.speed;
    }
    // Timestamps restart at zero (PTS-STARTPTS) before the tempo stage. Even at speed 1 the named
    // stage atempo@tempo0 is present.
    EXPECT_EQ(audio_filter_description(48'000, 1.0F),
              "aformat=sample_fmts=flt:sample_rates=48000:channel_layouts=stereo,"
              "asetpts=PTS-STARTPTS,atempo@tempo0=tempo=1.000000");
}

// Finite values are clamped, volume to 0..1 and speed to 0.01..100. A NaN volume becomes silence,
// whereas an infinite speed falls back to normal speed and does not go to the upper limit.
TEST(AudioPlayer, VolumesAndSpeedsAreKeptWithinTheirRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(audio_volume(nan), 0.0F);
    EXPECT_EQ(audio_volume(1.5), 1.0F);
    EXPECT_EQ(audio_volume(-1.0), 0.0F);
    EXPECT_EQ(audio_volume(0.25), 0.25F);
    EXPECT_EQ(audio_speed(inf), 1.0F);
    EXPECT_EQ(audio_speed(0.001), 0.01F);
    EXPECT_EQ(audio_speed(1000.0), 100.0F);
    EXPECT_EQ(audio_speed(2.0), 2.0F);
}

// The correction grows by 0.015 for 10'000 us of drift and is cut at 0.03 either way, so 40'000 us
// gives 1.03 and not 1.06. It multiplies the base tempo, as in 1.5 x 1.015 = 1.5225, and the
// product is capped at 2, the upper end of the adjustable stage.
TEST(AudioPlayer, DriftIsCorrectedByAtMostThreePercentAroundTheBaseTempo) {
    EXPECT_NEAR(drift_corrected_tempo(40'000, 1.0F), 1.03F, 1e-6);    // ahead: 0.06 limited
    EXPECT_NEAR(drift_corrected_tempo(-10'000, 1.0F), 0.985F, 1e-6);  // behind
    EXPECT_NEAR(drift_corrected_tempo(-500'000, 1.0F), 0.97F, 1e-6);  // limited below
    EXPECT_NEAR(drift_corrected_tempo(10'000, 1.5F), 1.5F * 1.015F, 1e-6);
    EXPECT_NEAR(drift_corrected_tempo(40'000, 2.0F), 2.0F, 1e-6);  // never above 2
}

TEST(AudioPlayer, EveryChangePublishesANewSnapshot) {
    auto player = AudioPlayer::create(2.0, 0.001, std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(player) << player.error();
    // Fetches the current snapshot on each call, since a pointer taken before a change goes on
    // showing the old values.
    const auto state = [&] { return testing::AudioPlayerProbe::state(*player); };
    auto first = state();
    // create() applies the same limits as the functions above: volume 2.0 becomes 1 and speed
    // 0.001 becomes 0.01.
    EXPECT_EQ(first->volume, 1.0F);
    EXPECT_EQ(first->speed, 0.01F);
    EXPECT_EQ(first->generation, 0u);

    player->load("/clips/a.mp4", 1'500'000);
    auto loaded = state();
    EXPECT_EQ(loaded->generation, 1u);
    EXPECT_EQ(loaded->interrupt_generation, 1u);
    EXPECT_EQ(loaded->source_generation, 1u);
    EXPECT_EQ(*loaded->source, "/clips/a.mp4");
    // A load carries its position in start_us and leaves the seek empty.
    EXPECT_EQ(loaded->start_us, 1'500'000);
    EXPECT_FALSE(loaded->seek);
    EXPECT_EQ(first->generation, 0u);  // the earlier snapshot is untouched

    player->seek(false, 2'000'000);
    // The pair holds the generation of the change that asked for the seek, here 2, and the target.
    // This call passes false and leaves the interrupt count at 1; the speed change below passes
    // true and raises it to 2.
    EXPECT_EQ(state()->seek, (std::pair<std::uint64_t, std::int64_t>{2, 2'000'000}));
    EXPECT_EQ(state()->interrupt_generation, 1u);
    player->set_speed(true, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(state()->speed, 1.0F);
    EXPECT_EQ(state()->interrupt_generation, 2u);
    player->unload(true);
    EXPECT_FALSE(state()->source);
    EXPECT_FALSE(state()->seek);
    // The changes were load 1, seek 2, speed 3 and unload 4. The source is stamped with the number
    // of the change that set it, so it goes from 1 to 4 and is no count of sources.
    EXPECT_EQ(state()->source_generation, 4u);
}

// Holds what the output callback works on and calls it on the test's own thread, so the samples
// taken by a call depend on nothing but the test.
struct CallbackRun {
    AudioCallbackContext context;
    CallbackRun() {
        context.ring = std::make_shared<SampleRing>(64);
        context.state = std::make_shared<AudioOutputState>();
        context.audible = std::make_shared<std::atomic<bool>>(true);
        // A held output plays silence and takes nothing from the ring, so the hold is lifted
        // before the first play().
        context.state->held.store(false);
    }
    std::vector<float> play(std::size_t samples) {
        // Starting from -1, a sample the callback leaves unwritten shows up in the comparison; a
        // buffer of zeros would pass for silence.
        std::vector<float> out(samples, -1.0F);
        audio_output_callback(context, out.data(), out.size());
        return out;
    }
    void fill(int count) {
        // Pushes 1, 2, 3 and so on, so the value of a sample tells its place in the ring.
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(context.ring->push(static_cast<float>(i)));
    }
};

TEST(AudioPlayer, TheOutputPlaysTheRingAtItsVolumeAndSilenceWhenHeldFlushedOrInaudible) {
    CallbackRun r;
    r.fill(6);
    r.context.state->volume.store(0.5F);
    EXPECT_EQ(r.play(4), (std::vector<float>{0.5F, 1.0F, 1.5F, 2.0F}));
    EXPECT_EQ(r.context.state->frames_played.load(), 2u);  // two stereo frames
    EXPECT_EQ(r.context.state->last_buffer_frames.load(), 2u);
    // Samples 5 and 6 are left, which gives 2.5 and 3.0 at half volume, and the remainder of the
    // buffer is filled with zeros.
    EXPECT_EQ(r.play(4), (std::vector<float>{2.5F, 3.0F, 0.0F, 0.0F}));  // the ring runs dry

    r.fill(4);
    r.context.audible->store(false);
    EXPECT_EQ(r.play(4), (std::vector<float>(4, 0.0F)));
    // A silenced buffer is noted as zero frames, so played_time_us subtracts nothing for it.
    EXPECT_EQ(r.context.state->last_buffer_frames.load(), 0u);
    r.context.audible->store(true);
    r.context.state->held.store(true);
    EXPECT_EQ(r.play(4), (std::vector<float>(4, 0.0F)));
    r.context.state->held.store(false);
    // These samples were pushed while the volume was 0.5 and still come out as 1.0 and 2.0: the
    // volume is applied on playing, and the ring holds unscaled samples.
    r.context.state->volume.store(1.0F);
    EXPECT_EQ(r.play(2), (std::vector<float>{1.0F, 2.0F}));  // nothing was taken meanwhile

    // Samples 3 and 4 are still in the ring here. The second play() matters, because it would
    // bring them out if the flush had merely silenced one buffer.
    r.context.state->flush_generation.fetch_add(1);
    EXPECT_EQ(r.play(2), (std::vector<float>(2, 0.0F)));
    EXPECT_EQ(r.play(2), (std::vector<float>(2, 0.0F)));  // the flush dropped what was left
}

// Of 48'480 frames, the 480 of the last buffer are left out: 48'000 frames at 48'000 Hz are one
// second.
TEST(AudioPlayer, ThePlayedTimeLeavesOutTheBufferBeingPlayed) {
    AudioOutputState state;
    state.sample_rate.store(48'000);
    state.frames_played.store(48'000 + 480);
    state.last_buffer_frames.store(480);
    EXPECT_EQ(played_time_us(state), 1'000'000);
    // A last buffer larger than the frames played gives 0; a plain unsigned subtraction would wrap
    // to a huge time.
    state.last_buffer_frames.store(100'000);
    EXPECT_EQ(played_time_us(state), 0);
}

// An ALSA configuration whose default output is the null device, for a machine without sound,
// or the given one.
class NullAudioDevice {
  public:
    explicit NullAudioDevice(const std::string& pcm = "type null") {
        // The stream is a temporary, so the file is written and closed before HOME points at its
        // folder. The `!` makes the entry replace the default device and not add to its
        // definition.
        std::ofstream(folder_.path() / ".asoundrc") << "pcm.!default { " << pcm
                                                    << " }\n"
                                                       "ctl.!default { type hw card 0 }\n";
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has changed the variable.
        const char* home = std::getenv("HOME");
        if (home)
            old_home_ = home;
        setenv("HOME", folder_.path().c_str(), 1);
    }
    // The tests declare the device ahead of the player, so the player is destroyed first and this
    // runs last. The folder member is destroyed after this body, when an earlier HOME is already
    // back.
    ~NullAudioDevice() {
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
    }

  private:
    testing::TempFolder folder_;
    std::optional<std::string> old_home_;
};

TEST(AudioPlayer, AClipsSoundPlaysFromTheLoadedPositionAndFollowsSeeks) {
    NullAudioDevice device;
    testing::TempFolder folder;
    const auto video = testing::make_counter_video(folder.path(), "tone.mp4",
                                                   {.width = 64,
                                                    .height = 48,
                                                    .frame_rate = 25,
                                                    .seconds = 6.0,
                                                    .keyframe_interval = 25,
                                                    .with_sound = true,
                                                    .index_at_front = false});
    auto audible = std::make_shared<std::atomic<bool>>(true);
    auto player = AudioPlayer::create(1.0, 1.0, audible);
    ASSERT_TRUE(player) << player.error();
    std::shared_ptr<const AudioOutputState> output;
    // The output may not exist yet when create() returns, so the test polls for it, for about two
    // seconds at most (200 x 10 ms).
    for (int i = 0; i < 200 && !output; ++i) {
        std::this_thread::sleep_for(10ms);
        output = testing::AudioPlayerProbe::output(*player);
    }
    ASSERT_TRUE(output) << "no output stream on the null device";
    // The null device takes every rate: the highest of the usual ones is played at.
    EXPECT_EQ(output->sample_rate.load(), 384'000U);

    player->load(video, 2'000'000);
    player->seek(false, 2'000'000);
    // Until the output plays sound from at least `from`.
    const auto playing_from = [&](std::int64_t from) {
        for (int i = 0; i < 300; ++i) {
            // Lifting the hold is not enough, as no frame may have been played yet. The base
            // position tells sound after a seek from sound before it.
            if (!output->held.load() && output->frames_played.load() > 0 &&
                output->base_position_us.load() >= from)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // Accepts a start at 0 or later, so that sound from a wrong place fails the bounds below with
    // its actual position and does not look like a timeout.
    ASSERT_TRUE(playing_from(0));
    // The sound starts at the loaded position (the first frame at or after it).
    EXPECT_GE(output->base_position_us.load(), 2'000'000 - 5'000);
    EXPECT_LT(output->base_position_us.load(), 2'100'000);

    player->set_speed(true, 2.0);
    player->seek(false, 4'000'000);
    // 3'000'000 lies between the old base near 2'000'000 and the new one near 4'000'000, so sound
    // from before the seek cannot satisfy the wait.
    ASSERT_TRUE(playing_from(3'000'000));
    EXPECT_GE(output->base_position_us.load(), 4'000'000 - 5'000);
    EXPECT_LT(output->base_position_us.load(), 4'100'000);
    // 2.0 is still within the range of the adjustable stage, so the base is the whole speed, with
    // no doubling stage before it.
    EXPECT_NEAR(output->tempo_base.load(), 2.0F, 1e-6);

    // Silenced, the output takes nothing more from the ring.
    audible->store(false);
    // Gives a buffer already under way time to finish, so that the count read next should no
    // longer move.
    std::this_thread::sleep_for(50ms);
    const std::uint64_t stopped_at = output->frames_played.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(output->frames_played.load(), stopped_at);
}

TEST(AudioPlayer, AClipWithoutSoundOrThatCannotBeOpenedStaysSilent) {
    NullAudioDevice device;
    testing::TempFolder folder;
    const auto silent = testing::make_counter_video(folder.path(), "silent.mp4",
                                                    {.width = 64,
                                                     .height = 48,
                                                     .frame_rate = 25,
                                                     .seconds = 2.0,
                                                     .keyframe_interval = 25,
                                                     .with_sound = false,
                                                     .index_at_front = false});
    const auto damaged = folder.path() / "damaged.mp4";
    std::ofstream(damaged) << "no media here";
    auto player = AudioPlayer::create(1.0, 1.0, std::make_shared<std::atomic<bool>>(true));
    ASSERT_TRUE(player);
    std::shared_ptr<const AudioOutputState> output;
    for (int i = 0; i < 200 && !output; ++i) {
        std::this_thread::sleep_for(10ms);
        output = testing::AudioPlayerProbe::output(*player);
    }
    ASSERT_TRUE(output);
    // The first clip has no sound, the second is no media and the third does not exist. One player
    // takes them in turn and frames_played is compared with zero, so sound started by an earlier
    // clip would fail the later checks too.
    for (const auto& clip : {silent, damaged, folder.path() / "missing.mp4"}) {
        player->load(clip, 0);
        player->seek(false, 0);
        // Silence gives nothing to poll for, so the test allows a fixed time in which sound could
        // wrongly start.
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(output->held.load()) << clip;
        EXPECT_EQ(output->frames_played.load(), 0u) << clip;
    }
}

// Loading the clip that plays again, under a name that only ends in a separator, keeps it open:
// the sound starts over from the new position.
TEST(AudioPlayer, TheOpenClipUnderANameWithATrailingSeparatorIsNotOpenedAgain) {
    NullAudioDevice device;
    testing::TempFolder folder;
    const auto tone = testing::make_counter_video(folder.path(), "tone.mp4",
                                                  {.width = 64,
                                                   .height = 48,
                                                   .frame_rate = 25,
                                                   .seconds = 6.0,
                                                   .keyframe_interval = 25,
                                                   .with_sound = true,
                                                   .index_at_front = false});
    auto player = AudioPlayer::create(1.0, 1.0, std::make_shared<std::atomic<bool>>(true));
    ASSERT_TRUE(player);
    std::shared_ptr<const AudioOutputState> output;
    for (int i = 0; i < 200 && !output; ++i) {
        std::this_thread::sleep_for(10ms);
        output = testing::AudioPlayerProbe::output(*player);
    }
    ASSERT_TRUE(output);
    const auto playing_from = [&](std::int64_t from) {
        for (int i = 0; i < 300; ++i) {
            if (!output->held.load() && output->frames_played.load() > 0 &&
                output->base_position_us.load() >= from)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    player->load(tone, 1'000'000);
    player->seek(false, 1'000'000);
    ASSERT_TRUE(playing_from(1'000'000 - 5'000));
    // Opened anew, that name would fail: a file is no folder.
    player->load(std::filesystem::path(tone.string() + "/"), 3'000'000);
    player->seek(false, 3'000'000);
    // The base of the first load, near 1'000'000, is below 2'995'000, so this passes only when the
    // sound has started over from the new position.
    EXPECT_TRUE(playing_from(3'000'000 - 5'000));
}

// Notes how many frames the worker had written into the ring when it logged a line holding
// `text`: the sink runs on the worker's thread, so the count is the one of that moment.
class FramesWhenLogged final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    FramesWhenLogged(std::string text, std::shared_ptr<const AudioOutputState> output)
        : text_(std::move(text)), output_(std::move(output)) {}
    // -1 until the line was logged.
    std::int64_t frames() const { return frames_.load(); }

  protected:
    // The base class calls this with its mutex held. The payload is the message before the
    // logger's pattern is applied, so `text` has to occur in the message itself. Once a count is
    // stored, later matching lines leave it alone.
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string_view line(message.payload.data(), message.payload.size());
        if (frames_.load() < 0 && line.find(text_) != std::string_view::npos)
            frames_.store(static_cast<std::int64_t>(output_->frames_written.load()));
    }
    void flush_() override {}

  private:
    const std::string text_;
    const std::shared_ptr<const AudioOutputState> output_;
    // Atomic because the test's thread polls it while the worker's thread stores it.
    std::atomic<std::int64_t> frames_{-1};
};

// While it lives, `sink` also takes the audio worker's log lines.
class AudioLogTap {
  public:
    explicit AudioLogTap(spdlog::sink_ptr sink)
        : logger_(media_logger(audio_log_target)), sink_(std::move(sink)) {
        logger_->sinks().push_back(sink_);
    }
    // Sinks are compared by pointer, so the logger's other sinks stay attached.
    ~AudioLogTap() { std::erase(logger_->sinks(), sink_); }
    // The destructor of a copy would detach the sink while the first tap still lives.
    AudioLogTap(const AudioLogTap&) = delete;
    AudioLogTap& operator=(const AudioLogTap&) = delete;

  private:
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::sink_ptr sink_;
};

// Loading a clip that cannot play while another plays forgets the input only: the sound its
// decoder and filters still hold meets the end of the input and is played out.
TEST(AudioPlayer, AClipThatCannotPlayLetsTheSoundAlreadyDecodedPlayOut) {
    NullAudioDevice device;
    testing::TempFolder folder;
    const auto tone = testing::make_counter_video(folder.path(), "tone.mp4",
                                                  {.width = 64,
                                                   .height = 48,
                                                   .frame_rate = 25,
                                                   .seconds = 6.0,
                                                   .keyframe_interval = 25,
                                                   .with_sound = true,
                                                   .index_at_front = false});
    const auto silent = testing::make_counter_video(folder.path(), "silent.mp4",
                                                    {.width = 64,
                                                     .height = 48,
                                                     .frame_rate = 25,
                                                     .seconds = 2.0,
                                                     .keyframe_interval = 25,
                                                     .with_sound = false,
                                                     .index_at_front = false});
    // `logged` is part of the worker's message for that failure: the missing file fails on
    // opening, the silent clip only when an audio stream is looked for.
    struct Case {
        std::filesystem::path clip;
        const char* logged;
    };
    for (const Case& c : {Case{folder.path() / "missing.mp4", "[audio] open input failed"},
                          Case{silent, "[audio] no audio stream in"}}) {
        auto player = AudioPlayer::create(1.0, 1.0, std::make_shared<std::atomic<bool>>(true));
        ASSERT_TRUE(player);
        std::shared_ptr<const AudioOutputState> output;
        for (int i = 0; i < 200 && !output; ++i) {
            std::this_thread::sleep_for(10ms);
            output = testing::AudioPlayerProbe::output(*player);
        }
        ASSERT_TRUE(output) << c.clip;
        player->load(tone, 1'000'000);
        player->seek(false, 1'000'000);
        // The tone has to be playing before the bad clip is loaded, otherwise there would be no
        // decoded sound left to play out.
        for (int i = 0; i < 300 && (output->held.load() || output->frames_played.load() == 0); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(output->held.load()) << c.clip << ": the tone plays";

        auto failed = std::make_shared<FramesWhenLogged>(c.logged, output);
        const AudioLogTap tap(failed);
        player->load(c.clip, 0);
        player->seek(false, 0);
        for (int i = 0; i < 300 && failed->frames() < 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(failed->frames(), 0) << c.clip << ": the load fails";
        // The failed clip supplies no sound, so frames beyond the noted count come from the tone.
        // The cast to signed matches frames(), which uses -1 for a line not logged yet.
        for (int i = 0; i < 300 && static_cast<std::int64_t>(output->frames_written.load()) <=
                                       failed->frames();
             ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_GT(static_cast<std::int64_t>(output->frames_written.load()), failed->frames())
            << c.clip << ": the tail of the tone reaches the ring";
        EXPECT_FALSE(output->held.load()) << c.clip << ": the output plays on";
    }
}

// Plays on a device whose output goes to a program that has ended: the stream stops at its first
// buffer. Ends the process, with 0 once the worker has logged that the output stopped.
[[noreturn]] void play_until_the_output_stops() {
    // The broken pipe is an error of the write, not a signal that ends us.
    ::signal(SIGPIPE, SIG_IGN);
    NullAudioDevice device(R"(type file slave.pcm "null" file "|true" format "raw")");
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Attached before the player is created, so that lines from the worker's start are caught as
    // well.
    const AudioLogTap tap(ring);
    auto player = AudioPlayer::create(1.0, 1.0, std::make_shared<std::atomic<bool>>(true));
    const auto logged = [&] {
        for (const std::string& line : ring->last_formatted())
            if (line.find("the output stream stopped") != std::string::npos)
                return true;
        return false;
    };
    // If the player could not be created, the loop is skipped and the process ends with 1.
    for (int i = 0; player && i < 300 && !logged(); ++i)
        std::this_thread::sleep_for(10ms);
    // _Exit runs no destructors or exit handlers, so the status does not depend on shutting down
    // the player whose stream has stopped.
    std::_Exit(logged() ? 0 : 1);
}

// The sound library reads its device configuration once per process, so the player plays in a
// process of its own.
TEST(AudioPlayer, AnOutputStreamThatStopsOnItsOwnIsLogged) {
    // In this style the child process runs the test binary anew. A plain fork would inherit a
    // configuration that the library had already read in an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(play_until_the_output_stops(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvanor::media
