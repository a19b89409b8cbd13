/*
 * Plays the sound of a clip: packets are read, decoded, passed through a filter graph that sets
 * the tempo, and pushed as float samples into a ring handed to the PortAudio callback. The
 * worker's loop compares the latest control snapshot with the previous one, applies what changed,
 * carries out a pending seek and then decodes one packet. Worker and callback share the atomics of
 * AudioOutputState; a restart raises its held flag, and filling the ring lowers it again. The
 * output has to be opened first, because that creates the ring and sets the sample rate the graph
 * is built for.
 */
#include "audio_worker.hpp"

#include <portaudio.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "kelvanor-media/audio_output.hpp"
#include "kelvanor-media/media_error.hpp"
#include "kelvanor-media/media_input.hpp"
#include "kelvanor-media/media_log.hpp"
#include "kelvanor-media/path_elements.hpp"
#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::media {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

spdlog::logger& log() {
    static const auto logger = media_logger(audio_log_target);
    return *logger;
}

// The library's free functions take the address of a pointer and null it. Here that is the
// deleter's own parameter, so the unique_ptr's pointer is not touched.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct GraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct InOutFree {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

// Turns a timestamp in units of num/den seconds into microseconds, rounding toward zero: 1024 at
// 1/48000 gives 21333. A zero denominator gives 0, and results outside 64 bits are clamped to the
// nearest limit.
std::int64_t saturated_us(std::int64_t ts, int num, int den) {
    if (den == 0)
        return 0;
    // 64 bits are not enough for the product. A 63-bit timestamp times a 31-bit numerator times
    // 1,000,000 stays under 114 bits, so the wide type cannot overflow before the division.
    __extension__ using Wide = __int128;
    const Wide value = static_cast<Wide>(ts) * num * 1'000'000 / den;
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The system's output stream, filled by the output callback from the ring.
class OutputStream {
  public:
    // The stream is stopped and closed before the library is terminated, and Pa_Terminate runs
    // only if Pa_Initialize succeeded, as PortAudio requires the two to be paired.
    ~OutputStream() {
        if (stream_) {
            Pa_StopStream(stream_);
            Pa_CloseStream(stream_);
        }
        if (initialised_)
            Pa_Terminate();
    }

    // The stream's channel count and rate, or nothing (logged) when it cannot play.
    bool open(AudioCallbackContext& context) {
        if (Pa_Initialize() != paNoError) {
            log().error("no output device");
            return false;
        }
        // Set at once, so that each failure return below still leads to Pa_Terminate in the
        // destructor.
        initialised_ = true;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info) {
            log().error("no output device");
            return false;
        }
        double rate = 0.0;
        int channels = 0;
        // Stereo is tried first, then the device's full channel count. A mono device refuses 2 and
        // is then asked for 1; once a count is accepted, the later one is skipped.
        for (int wanted : {2, info->maxOutputChannels}) {
            if (wanted <= 0 || channels != 0)
                continue;
            const PaStreamParameters parameters{device, wanted, paFloat32,
                                                info->defaultLowOutputLatency, nullptr};
            if (const auto highest = highest_rate(parameters, info->defaultSampleRate)) {
                rate = *highest;
                channels = wanted;
            }
        }
        if (channels == 0) {
            log().error("no supported output config");
            return false;
        }
        // Rate, channels, ring and context_ must be in place before Pa_StartStream, since the
        // callback may run on another thread from then on and reads them without a check.
        context.state->sample_rate.store(static_cast<std::uint32_t>(rate));
        context.state->channels.store(static_cast<std::uint16_t>(channels));
        context.ring = std::make_shared<SampleRing>(sample_ring_capacity(
            static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels)));
        context_ = &context;
        PaStreamParameters parameters{device, channels, paFloat32, info->defaultLowOutputLatency,
                                      nullptr};
        PaError error = Pa_OpenStream(&stream_, nullptr, &parameters, rate,
                                      paFramesPerBufferUnspecified, paNoFlag, &callback, this);
        if (error != paNoError) {
            // A stream that failed to open must not be stopped or closed by the destructor. One
            // that opened but failed to start keeps its pointer and is closed there.
            stream_ = nullptr;
            log().error("build output stream: {}", Pa_GetErrorText(error));
            return false;
        }
        error = Pa_StartStream(stream_);
        if (error != paNoError) {
            log().error("start stream: {}", Pa_GetErrorText(error));
            return false;
        }
        return true;
    }

    // A stream that stopped on its own (its device failed or went away) is logged once, in the
    // library's words when it has any; the player goes on without sound.
    void report_if_stopped() {
        if (!stream_ || stop_reported_)
            return;
        // The library answers 1 for a running stream, 0 for a stopped one and a negative error
        // code on failure. A negative code supplies its own text; for 0 the host's last error is
        // used if it is not empty.
        const PaError active = Pa_IsStreamActive(stream_);
        if (active == 1)
            return;
        stop_reported_ = true;
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        const char* text = "the output stream stopped";
        if (active < 0)
            text = Pa_GetErrorText(active);
        else if (host && host->errorText && *host->errorText)
            text = host->errorText;
        log().error("{}", text);
    }

  private:
    // The highest rate the device plays these samples at: the library lists no ranges, so the
    // usual rates are tried from the top, then the device's own; none when it takes none.
    static std::optional<double> highest_rate(const PaStreamParameters& parameters,
                                              double device_rate) {
        static constexpr double usual_rates[] = {384'000, 352'800, 192'000, 176'400, 96'000,
                                                 88'200,  48'000,  44'100,  32'000,  22'050,
                                                 16'000,  11'025,  8'000};
        const auto plays = [&](double rate) {
            return Pa_IsFormatSupported(nullptr, &parameters, rate) == paFormatIsSupported;
        };
        double highest = 0.0;
        // The table runs from high to low, so the first rate accepted is the highest of them and
        // the search can stop.
        for (const double rate : usual_rates)
            if (plays(rate)) {
                highest = rate;
                break;
            }
        // The device's own rate is asked only if it would beat the one found: with 48,000
        // accepted, a device rate of 44,100 is not tried. If no usual rate fits, any positive
        // device rate gets its chance.
        if (device_rate > highest && plays(device_rate))
            highest = device_rate;
        return highest > 0.0 ? std::optional(highest) : std::nullopt;
    }

    // Called by PortAudio on its own thread. It asks for frames, while the ring works in single
    // samples, so 512 stereo frames become 1024 floats. Returning paContinue keeps the stream
    // running.
    static int callback(const void*, void* out, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* stream = static_cast<OutputStream*>(self);
        const std::uint16_t channels = stream->context_->state->channels.load();
        audio_output_callback(*stream->context_, static_cast<float*>(out),
                              static_cast<std::size_t>(frames) * channels);
        return paContinue;
    }

    // Not null only after a successful open; the destructor and report_if_stopped both rely on
    // this.
    PaStream* stream_ = nullptr;
    bool initialised_ = false;
    bool stop_reported_ = false;
    // Borrowed from the caller of open, which must keep the context alive until this stream is
    // closed.
    AudioCallbackContext* context_ = nullptr;
};

class AudioWorker {
  public:
    // The first snapshot is the baseline for later comparisons. Its volume and speed are applied
    // here, but its source is not opened: opening waits for a snapshot with a different source
    // generation.
    AudioWorker(std::shared_ptr<AudioControl> control,
                std::shared_ptr<const AudioControlState> first,
                std::shared_ptr<std::atomic<bool>> audible)
        : control_(std::move(control)), previous_(std::move(first)) {
        context_.state = std::make_shared<AudioOutputState>();
        context_.audible = std::move(audible);
        context_.state->volume.store(previous_->volume);
        context_.state->speed.store(previous_->speed);
    }

    // Without a working output the thread ends here, and control_->output is never set by it. The
    // state is published only after open has filled in the rate and channels.
    void run() {
        if (stopped() || !output_.open(context_))
            return;
        control_->output.store(context_.state);
        last_adjustment_ = Clock::now();
        while (!stopped()) {
            output_.report_if_stopped();
            const auto snapshot = control_->current.load();
            apply_changes(*snapshot);
            // Applying a change may open a file and take a while, so the stop flag is looked at
            // again before more work starts.
            if (stopped())
                return;
            // The target is taken out before the seek, so it runs once. Changes made in one pass
            // leave only the last target, which saves seeking twice.
            if (pending_seek_)
                seek_to(*std::exchange(pending_seek_, std::nullopt));
            AudioOutputState& out = *context_.state;
            // Idles when held without priming, at the end of the input, or with no decoder. While
            // priming, decoding has to go on although the output is held, because only filling the
            // ring releases it.
            if ((out.held.load() && !priming_) || input_exhausted_ || !decoder_) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            decode_once(snapshot->interrupt_generation);
        }
    }

  private:
    bool stopped() const { return control_->stop->load(); }
    // True while no interrupt newer than the snapshot's has been announced. Long loops call this
    // to give up work that the next pass would throw away.
    bool current(std::uint64_t interrupts) const {
        return !stopped() && control_->latest_interrupt.load() == interrupts;
    }

    // The order matters: a source change comes before the sync, so that opening a clip marks a
    // resync and a sync in the same snapshot replaces its start. With a start of 0 and a sync to
    // 2,000,000, only the seek to 2,000,000 is made.
    void apply_changes(const AudioControlState& now) {
        const AudioControlState& before = *previous_;
        const bool volume = now.volume != before.volume;
        const bool speed = now.speed != before.speed;
        const bool source = now.source_generation != before.source_generation;
        const bool sync = now.seek && (!before.seek || *before.seek != *now.seek);
        if (volume)
            context_.state->volume.store(std::clamp(now.volume, 0.0F, 1.0F));
        if (speed)
            set_speed(now.speed);
        if (source) {
            if (now.source)
                open(*now.source, now.start_us);
            else
                close();
        }
        if (sync)
            sync_to(now.seek->second);
        // Done last, because `before` refers to the object that previous_ holds.
        previous_ = std::make_shared<const AudioControlState>(now);
    }

    // Holds the output, announces a flush and starts the frame counts again from zero. With
    // `prime` set, fill_ring lowers the hold once enough is buffered; without it, the output stays
    // held until a later restart primes it.
    void restart_output(bool prime) {
        AudioOutputState& out = *context_.state;
        out.held.store(true);
        out.flush_generation.fetch_add(1);
        out.frames_written.store(0);
        out.frames_played.store(0);
        priming_ = prime;
    }

    // The speed is stored before build_graph, which reads it from there, and is kept at 0.01 or
    // more. The resync mark makes the next sync seek to its target instead of only nudging the
    // tempo.
    void set_speed(float speed) {
        AudioOutputState& out = *context_.state;
        out.speed.store(std::max(speed, 0.01F));
        build_graph();
        out.resync_pending.store(true);
        // Read before restart_output, which raises the flag itself; a held output is thus
        // restarted without priming.
        const bool was_held = out.held.load();
        restart_output(!was_held);
    }

    // Held without priming makes run idle. Input, path and decoder are kept, so opening the same
    // clip again needs only a seek.
    void close() {
        context_.state->held.store(true);
        priming_ = false;
    }

    // The decoder and the filters stay: what they still hold meets the end of the input and
    // plays out, then the worker idles.
    void forget_input() {
        // The path goes together with the input, so a later open of the same path tries the file
        // again instead of taking it as already open.
        input_.reset();
        path_.reset();
    }

    // Reopens the file only if the path differs from the open one. In both cases the output is
    // then primed and a seek is left for run to carry out; a file that cannot be used returns
    // before that.
    void open(const std::filesystem::path& path, std::int64_t start) {
        if (!path_ || path_elements(*path_) != path_elements(path)) {
            auto input = MediaInput::open(path, control_->stop);
            if (!input) {
                log().error("[audio] open input failed '{}': {}", path.string(),
                            input.error().message);
                forget_input();
                return;
            }
            const int index =
                av_find_best_stream(input->context(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            if (index < 0) {
                log().error("[audio] no audio stream in '{}':", path.string());
                forget_input();
                return;
            }
            const AVStream* stream = input->context()->streams[index];
            // The old decoder goes first. If the new one cannot be made, decoder_ stays null,
            // build_graph leaves no graph and run idles.
            decoder_.reset();
            AVCodecContext* context = avcodec_alloc_context3(nullptr);
            int result = context ? avcodec_parameters_to_context(context, stream->codecpar)
                                 : AVERROR(ENOMEM);
            if (result < 0) {
                log().error("[audio] {} '{}': {}", "decoder ctx failed", path.string(),
                            av_error_text(result));
                avcodec_free_context(&context);
            } else {
                const AVCodec* codec = avcodec_find_decoder(context->codec_id);
                result = codec ? avcodec_open2(context, codec, nullptr) : AVERROR_DECODER_NOT_FOUND;
                if (result < 0) {
                    log().error("[audio] {} '{}': {}", "decoder open failed", path.string(),
                                av_error_text(result));
                    avcodec_free_context(&context);
                } else {
                    decoder_.reset(context);
                }
            }
            input_.emplace(std::move(*input));
            path_ = path;
            stream_index_ = index;
            time_base_ = stream->time_base;
            build_graph();
        }
        restart_output(true);
        // A seek may land before the requested time, so decoded frames ahead of this point are
        // dropped later.
        skip_until_ = start;
        context_.state->resync_pending.store(true);
        base_set_ = false;
        pending_seek_ = start;
    }

    // The first sync after an open or a speed change seeks to the target and primes again. Later
    // ones leave the position alone and correct the tempo, at most once in 20 ms.
    void sync_to(std::int64_t target) {
        AudioOutputState& out = *context_.state;
        const std::int64_t played = played_time_us(out);
        if (out.resync_pending.exchange(false)) {
            pending_seek_ = target;
            skip_until_ = target;
            base_set_ = false;
            restart_output(true);
            return;
        }
        const auto now = Clock::now();
        if (now - last_adjustment_ < 20ms)
            return;
        last_adjustment_ = now;
        // Positive when the sound is behind. With a target of 5,000,000, a base of 4,000,000 and
        // 980,000 played, the drift is 20,000 us.
        const std::int64_t drift = target - (out.base_position_us.load() + played);
        const float tempo = drift_corrected_tempo(drift, out.tempo_base.load());
        // The command is addressed to the filter instance named tempo0, so the tempo changes
        // without rebuilding the graph and losing what it holds.
        if (graph_)
            avfilter_graph_send_command(graph_.get(), "tempo0", "tempo",
                                        fmt::format("{:.6f}", tempo).c_str(), nullptr, 0, 0);
    }

    // With stream index -1 the library counts in microseconds, so the target passes unchanged. A
    // failed seek is only logged, and decoding goes on from where the input stands.
    void seek_to(std::int64_t target) {
        input_exhausted_ = false;
        if (input_) {
            const int result =
                avformat_seek_file(input_->context(), -1, INT64_MIN, target, INT64_MAX, 0);
            if (result < 0)
                log().error("[audio] seek failed to {}us: {}", target, av_error_text(result));
        }
        // Drops frames from the old position and lets a decoder that was drained at the end of the
        // input accept packets again.
        if (decoder_)
            avcodec_flush_buffers(decoder_.get());
        // A graph that was told its input has ended takes no more frames, and the old one may
        // still hold samples from before the seek.
        build_graph();
        base_set_ = false;
    }

    // Builds source, tempo chain and sink for the current decoder and speed. The graph owns in_
    // and out_, so they are cleared along with it; after a failure they may be null, which submit
    // and drain check.
    void build_graph() {
        graph_.reset();
        in_ = nullptr;
        out_ = nullptr;
        if (!decoder_)
            return;
        graph_.reset(avfilter_graph_alloc());
        AVFilterGraph* graph = graph_.get();
        const AVCodecContext* d = decoder_.get();
        char layout[128] = {};
        av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
        const char* format = av_get_sample_fmt_name(d->sample_fmt);
        // If the decoder has no time base, one tick per sample is used, such as 1/48000.
        const AVRational tb = d->time_base.num > 0 ? d->time_base : AVRational{1, d->sample_rate};
        const std::string args =
            fmt::format("time_base={}/{}:sample_rate={}:sample_fmt={}:channel_layout={}", tb.num,
                        tb.den, d->sample_rate, format ? format : "", layout);
        const AVFilter* abuffer = avfilter_get_by_name("abuffer");
        if (!abuffer) {
            log().error("[audio] filter 'abuffer' not found");
            return;
        }
        int result =
            avfilter_graph_create_filter(&in_, abuffer, "in", args.c_str(), nullptr, graph);
        if (result < 0) {
            log().error("[audio] add abuffer failed: {}", av_error_text(result));
            return;
        }
        const AVFilter* sink = avfilter_get_by_name("abuffersink");
        if (!sink) {
            log().error("[audio] filter 'abuffersink' not found");
            return;
        }
        result = avfilter_graph_create_filter(&out_, sink, "out", nullptr, nullptr, graph);
        if (result < 0) {
            log().error("[audio] add abuffersink failed: {}", av_error_text(result));
            return;
        }
        const float speed = std::max(context_.state->speed.load(), 0.01F);
        // Kept in the shared state because sync_to corrects the drift relative to this base.
        context_.state->tempo_base.store(audio_tempo_chain(speed).base);
        const std::string description =
            audio_filter_description(context_.state->sample_rate.load(), speed);
        std::unique_ptr<AVFilterInOut, InOutFree> outputs(avfilter_inout_alloc());
        if (!outputs) {
            log().error("[audio] graph output failed: {}", av_error_text(AVERROR(ENOMEM)));
            return;
        }
        // The names are seen from the parsed text: the source's output feeds its open input "in",
        // and its open output "out" goes to the sink. They are copied with av_strdup because
        // avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = in_;
        outputs->pad_idx = 0;
        std::unique_ptr<AVFilterInOut, InOutFree> inputs(avfilter_inout_alloc());
        if (!inputs) {
            log().error("[audio] graph connect failed: {}", av_error_text(AVERROR(ENOMEM)));
            return;
        }
        inputs->name = av_strdup("out");
        inputs->filter_ctx = out_;
        inputs->pad_idx = 0;
        // The parser takes the lists by address and may change them, so ownership leaves the
        // unique_ptrs and whatever remains is freed by hand, whether parsing succeeded or not.
        AVFilterInOut* in_list = inputs.release();
        AVFilterInOut* out_list = outputs.release();
        result = avfilter_graph_parse_ptr(graph, description.c_str(), &in_list, &out_list, nullptr);
        avfilter_inout_free(&in_list);
        avfilter_inout_free(&out_list);
        if (result < 0) {
            log().error("[audio] graph parse failed: {}", av_error_text(result));
            return;
        }
        result = avfilter_graph_config(graph, nullptr);
        if (result < 0)
            log().error("[audio] graph validate failed: {}", av_error_text(result));
    }

    // Reads one packet of the clip's sound, decodes it and fills the ring with what the filters
    // give, stopping early when a newer interrupting change arrives.
    void decode_once(std::uint64_t interrupts) {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        bool end = false;
        while (current(interrupts)) {
            // After forget_input there is nothing to read, which counts as the end, so the decoder
            // and filters are emptied.
            if (!input_) {
                end = true;
                break;
            }
            const int result = av_read_frame(input_->context(), packet.get());
            if (result == AVERROR_EOF) {
                end = true;
                break;
            }
            // An error other than the end is not final: after a short pause run calls again and
            // the read is retried.
            if (result < 0) {
                std::this_thread::sleep_for(5ms);
                return;
            }
            if (packet->stream_index == stream_index_)
                break;
            av_packet_unref(packet.get());
        }
        if (!current(interrupts))
            return;
        if (end) {
            // A null packet tells the decoder that no more follow, so it hands out the frames it
            // still holds. The flag then keeps run idle until a seek clears it.
            avcodec_send_packet(decoder_.get(), nullptr);
            input_exhausted_ = true;
        } else {
            avcodec_send_packet(decoder_.get(), packet.get());
            av_packet_unref(packet.get());
        }
        receive_frames(interrupts);
    }

    // Takes frames until the decoder has none ready. A frame without a timestamp has no start and
    // is never skipped.
    void receive_frames(std::uint64_t interrupts) {
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        while (current(interrupts)) {
            if (avcodec_receive_frame(decoder_.get(), frame.get()) < 0) {
                if (input_exhausted_ && in_) {
                    // The end of the sound lets the tempo filters give what they still hold.
                    const int ended = av_buffersrc_add_frame(in_, nullptr);
                    (void)ended;
                    drain(interrupts);
                }
                return;
            }
            std::optional<std::int64_t> start;
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                start = saturated_us(frame->best_effort_timestamp, time_base_.num, time_base_.den);
            // Whole frames more than 5 ms early are dropped. With a target of 1,000,000, one
            // starting at 990,000 goes and one at 996,000 stays.
            if (start && skip_until_ && *start + 5'000 < *skip_until_) {
                av_frame_unref(frame.get());
                continue;
            }
            submit(frame.get(), start);
            drain(interrupts);
        }
    }

    void submit(AVFrame* frame, std::optional<std::int64_t> start) {
        if (!graph_ || !in_) {
            log().error("[audio] filter 'in' not found");
            av_frame_unref(frame);
            return;
        }
        // On success the filter takes over the frame's data and leaves the frame empty for reuse;
        // on failure it is still ours and has to be unreferenced.
        const int result = av_buffersrc_add_frame(in_, frame);
        if (result < 0) {
            log().error("[audio] filter add frame failed: {}", av_error_text(result));
            av_frame_unref(frame);
            return;
        }
        // The first frame after a seek fixes the time from which played frames are counted. A
        // target of 1,000,000 with a frame at 996,000 gives 1,000,000; a frame at 1,010,000 gives
        // 1,010,000. If neither is known, the old base stays.
        if (!base_set_) {
            std::optional<std::int64_t> base;
            if (start && skip_until_)
                base = std::max(*skip_until_, *start);
            else if (start)
                base = start;
            else
                base = skip_until_;
            if (base)
                context_.state->base_position_us.store(*base);
            base_set_ = true;
            skip_until_.reset();
        }
    }

    // Empties the sink until it has nothing ready. One frame put in may give none or several,
    // depending on what the tempo filters hold back.
    void drain(std::uint64_t interrupts) {
        std::unique_ptr<AVFrame, FrameFree> filtered(av_frame_alloc());
        while (current(interrupts)) {
            if (!graph_ || !out_) {
                log().error("[audio] filter 'out' not found");
                return;
            }
            if (av_buffersink_get_frame(out_, filtered.get()) < 0)
                return;
            const bool whole = fill_ring(*filtered, interrupts);
            av_frame_unref(filtered.get());
            if (!whole)
                return;
        }
    }

    // Reads the first plane as interleaved floats, so the graph must deliver packed float samples.
    // Returns false when interrupted, which also ends drain.
    bool fill_ring(const AVFrame& frame, std::uint64_t interrupts) {
        AudioOutputState& out = *context_.state;
        const int frame_channels = frame.ch_layout.nb_channels;
        const std::size_t samples = static_cast<std::size_t>(frame.nb_samples) * frame_channels;
        const auto* data = reinterpret_cast<const float*>(frame.data[0]);
        std::size_t pushed = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            if (i % 256 == 0 && !current(interrupts))
                return false;
            while (!context_.ring->push(data[i])) {
                // A full ring while priming has to release the output at once: if it stayed held,
                // nothing would make room and this wait would not end.
                if (priming_) {
                    out.held.store(false);
                    priming_ = false;
                }
                if (!current(interrupts))
                    return false;
                std::this_thread::sleep_for(300us);
            }
            ++pushed;
        }
        const std::uint16_t channels = std::max<std::uint16_t>(out.channels.load(), 1);
        // Counts frames, not samples: 2048 samples on 2 channels add 1024. The minimum of 1
        // channel keeps the division valid.
        out.frames_written.fetch_add(pushed / channels);
        if (priming_) {
            const std::uint64_t written = out.frames_written.load();
            const std::uint64_t played = out.frames_played.load();
            // The counts are unsigned, so a difference below zero would wrap to a huge value and
            // end the priming too early.
            const std::uint64_t buffered = written > played ? written - played : 0;
            // Playback starts with 60 ms buffered, which is 2880 frames at 48,000. A clip that
            // ends sooner starts with whatever it has, or it would stay held.
            if (buffered >= out.sample_rate.load() * 60 / 1000 ||
                (played < written && input_exhausted_)) {
                out.held.store(false);
                priming_ = false;
            }
        }
        return true;
    }

    struct CodecFree {
        void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    };

    std::shared_ptr<AudioControl> control_;
    std::shared_ptr<const AudioControlState> previous_;
    AudioCallbackContext context_;
    // Declared after context_, so it is destroyed first and the callback has stopped before the
    // context goes away.
    OutputStream output_;
    std::optional<MediaInput> input_;
    // Set and cleared together with input_.
    std::optional<std::filesystem::path> path_;
    int stream_index_ = -1;
    AVRational time_base_{0, 1};
    std::unique_ptr<AVCodecContext, CodecFree> decoder_;
    std::unique_ptr<AVFilterGraph, GraphFree> graph_;
    AVFilterContext* in_ = nullptr;
    AVFilterContext* out_ = nullptr;
    std::optional<std::int64_t> pending_seek_;
    // Lasts from a seek until the first frame reaches the filters.
    std::optional<std::int64_t> skip_until_;
    bool base_set_ = false;
    bool priming_ = false;
    bool input_exhausted_ = false;
    Clock::time_point last_adjustment_;
};

}  // namespace

// Runs on the calling thread and returns once stop is raised or if no output can be opened.
// Leaving the function destroys the worker, which closes the stream.
void audio_worker_loop(std::shared_ptr<AudioControl> control,
                       std::shared_ptr<const AudioControlState> first,
                       std::shared_ptr<std::atomic<bool>> audible) {
    platform::set_current_thread_name("kelvanor-audio");
    AudioWorker worker(std::move(control), std::move(first), std::move(audible));
    worker.run();
}

}  // namespace kelvanor::media
