/*
 * Runs the video worker: it waits for a new target time, seeks or decodes onward to it, queues
 * converted BGRA pictures and delivers the one nearest the target. The decoder object carries the
 * state between requests, and its queue and time marks decide whether a seek is needed and which
 * frames are worth converting. A request's generation is published as served only after its
 * delivery step. If hardware decoding fails, the thread drops that decoder and runs the same loop
 * once more in software.
 */
#include "kelvanor-media/video_worker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "kelvanor-media/media_log.hpp"

namespace kelvanor::media {

namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
// Compared with a strict greater-than, so seven failures in a row are put up with and the eighth
// gives up on the GPU.
constexpr std::uint32_t failure_limit = 7;

spdlog::logger& log() {
    static auto logger = media_logger(video_player_log_target);
    return *logger;
}

std::int64_t saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Converting a double outside the 64-bit range is undefined, so the cut is made at 9.2e18, a
    // little below the true limit of about 9.223e18.
    if (value >= 9.2e18) {
        return i64_max;
    }
    if (value <= -9.2e18) {
        return i64_min;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both terms have the same sign, so the sign of b alone tells
        // which end was passed.
        return b > 0 ? i64_max : i64_min;
    }
    return sum;
}

// Limits that grow with the playback speed, fixed for one request.
struct RequestLimits {
    std::int64_t min_spacing_us = 0;
    std::int64_t lookahead_limit_us = 0;
    std::size_t queue_limit = 10;
};

RequestLimits limits_for(std::int64_t speed_permille, std::int64_t wanted_us) {
    const double speed = static_cast<double>(speed_permille) / 1000.0;
    const double s = std::max(speed, 1.0);
    RequestLimits limits;
    // At 4000 permille s is 4: frames are queued at least 48,000 us apart, decoding looks 800,000
    // us past the target and the queue holds 14. At 500 permille s stays 1, so slow playback keeps
    // the normal 12,000 and 200,000.
    limits.min_spacing_us = saturate(s * 12'000.0);
    limits.lookahead_limit_us = saturating_add(wanted_us, saturate(s * 200'000.0));
    limits.queue_limit = speed <= 3.0 ? 10 : speed <= 6.0 ? 14 : 18;
    return limits;
}

AVFormatContext* input_of(VideoDecoder& decoder) {
    return decoder.stream.input.context();
}

AVCodecContext* codec_of(VideoDecoder& decoder) {
    return decoder.stream.decoder_context.get();
}

// Presentation time of a decoded frame in microseconds; a frame without a
// timestamp (or a stream without a usable time base) follows the previous
// one by a thirtieth of a second.
std::int64_t presentation_time_us(const VideoDecoder& decoder, const AVFrame& frame) {
    const auto& base = decoder.stream.time_base;
    const std::int64_t stamp = frame.best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE || base.denominator == 0) {
        return saturating_add(decoder.latest_decoded_us, 33'333);
    }
    __extension__ using wide = __int128;
    // The product of stamp, numerator and a million can exceed 64 bits, so it is formed in 128 and
    // clamped afterwards. A stamp of 180,000 in a base of 1/90,000 gives 2,000,000 us.
    const wide value = static_cast<wide>(stamp) * base.numerator * 1'000'000 / base.denominator;
    if (value > i64_max) {
        return i64_max;
    }
    if (value < i64_min) {
        return i64_min;
    }
    return static_cast<std::int64_t>(value);
}

bool should_seek(VideoDecoder& decoder, std::int64_t wanted, std::int64_t seek_point) {
    // With an empty queue the decoder's own position stands in for the oldest frame.
    const std::int64_t oldest =
        decoder.frames.empty() ? decoder.latest_decoded_us : decoder.frames.front().pts_us;
    if (saturating_add(wanted, 50'000) < oldest) {
        return true;
    }
    // Together the two margins mean that a target more than 60 ms before the last delivered
    // picture needs a seek.
    if (decoder.last_delivered_us >= 0 &&
        saturating_add(wanted, 50'000) < decoder.last_delivered_us - 10'000) {
        return true;
    }
    // A step back of a frame or two lands within the 50 ms above, yet its
    // frame may already have left the queue: when the target lies nearer the
    // frame before the oldest queued one, only a seek brings that frame back.
    if (decoder.frames.size() >= 2) {
        const std::int64_t gap = decoder.frames[1].pts_us - decoder.frames[0].pts_us;
        // With queued frames at 1,000,000 and 1,033,333 the gap is 33,333, so a target of 980,000
        // lies below 983,334 and seeks, although the 50 ms test above let it pass.
        if (gap > 0 && wanted < decoder.frames[0].pts_us - gap / 2) {
            return true;
        }
    }
    const std::int64_t window =
        std::max<std::int64_t>(decoder.request->forward_window_us.load(), 0);
    // A target a short way ahead is reached by decoding on, which saves throwing the queue away.
    if (!decoder.frames.empty() && wanted <= saturating_add(decoder.latest_decoded_us, window)) {
        return false;
    }
    // The demuxer has nothing more to read, so decoding on cannot bring a new frame.
    if (decoder.end_of_input) {
        return true;
    }
    AVFormatContext* input = input_of(decoder);
    const int index = decoder.stream.stream_index;
    if (index < 0 || static_cast<unsigned>(index) >= input->nb_streams) {
        return true;
    }
    AVStream* stream = input->streams[index];
    const std::int64_t point =
        av_rescale_q(seek_point, AVRational{1, 1'000'000}, stream->time_base);
    const int entry_index = av_index_search_timestamp(stream, point, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry =
        entry_index >= 0 ? avformat_index_get_entry(stream, entry_index) : nullptr;
    // The entry is the last indexed point at or before the seek point. If it is no later than what
    // is already decoded, a seek would only land behind the decoder and repeat work. A later
    // entry, or none, means seeking.
    if (entry != nullptr && decoder.latest_decoded_us <= wanted &&
        av_rescale_q(entry->timestamp, stream->time_base, AVRational{1, 1'000'000}) <=
            decoder.latest_decoded_us) {
        return false;
    }
    return true;
}

// False when the seek failed (the request is then consumed).
bool seek_to(VideoDecoder& decoder, std::int64_t seek_point) {
    // Stream index -1 makes the time unit microseconds, so seek_point needs no rescaling. On
    // failure the queue and the time marks are left as they were.
    const int result = avformat_seek_file(input_of(decoder), -1, i64_min, seek_point, i64_max, 0);
    if (result < 0) {
        log().error("[video] worker: seek failed '{}': {}", decoder.path, av_error_text(result));
        return false;
    }
    // Frames still inside the decoder belong to the old position and would otherwise come out
    // after the seek.
    avcodec_flush_buffers(codec_of(decoder));
    decoder.end_of_input = false;
    decoder.frames.clear();
    decoder.latest_decoded_us = seek_point;
    // The -1 marks steer the next steps: with nothing queued the first decoded frame is converted
    // wherever it lies, and with nothing delivered decoding stops as soon as a queued frame
    // reaches the target.
    decoder.last_delivered_us = -1;
    decoder.newest_queued_us = -1;
    av_frame_unref(decoder.skipped_frame.get());
    decoder.skipped_us = -1;
    return true;
}

bool is_hardware_frame(const AVFrame& frame) {
    const AVPixFmtDescriptor* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0;
}

// A dropped frame costs one picture and decoding goes on; gpu_failed ends the worker loop so that
// software can take over.
enum class Conversion { converted, dropped, gpu_failed };

// Converts a decoded frame to BGRA and queues it.
Conversion convert_and_queue(VideoDecoder& decoder, AVFrame* source, std::int64_t pts) {
    FramePtr downloaded;
    if (is_hardware_frame(*source)) {
        downloaded.reset(av_frame_alloc());
        const int result =
            downloaded ? av_hwframe_transfer_data(downloaded.get(), source, 0) : AVERROR(ENOMEM);
        if (result < 0) {
            log().error("[video] worker: GPU frame download '{}': {}", decoder.path,
                        av_error_text(result));
            // The count is cleared by the next good download, so only an unbroken run of failures
            // reaches the limit.
            ++decoder.gpu_download_failures;
            return decoder.gpu_download_failures > failure_limit ? Conversion::gpu_failed
                                                                 : Conversion::dropped;
        }
        decoder.gpu_download_failures = 0;
        // From here on the system-memory copy is the source; downloaded keeps it alive until the
        // function returns.
        source = downloaded.get();
    }
    AVCodecContext* codec = codec_of(decoder);
    Scaler& scaler = decoder.scaler;
    if (!is_known_pixel_format(source->format) || source->width <= 0 || source->height <= 0) {
        return Conversion::dropped;
    }
    // The format or size can differ from the one the scaler was made for, as when a GPU frame is
    // downloaded or the stream changes size midway. Scaling with the old context would misread the
    // planes.
    if (source->format != scaler.source_format || source->width != scaler.source_width ||
        source->height != scaler.source_height) {
        SwsContext* rebuilt = sws_getContext(
            source->width, source->height, static_cast<AVPixelFormat>(source->format), codec->width,
            codec->height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (rebuilt == nullptr) {
            log().error("[video] worker: scaler failed '{}': {}", decoder.path,
                        av_error_text(AVERROR(EINVAL)));
            return Conversion::dropped;
        }
        scaler.replace(rebuilt, source->format, source->width, source->height, codec->width,
                       codec->height);
    }
    FramePtr output(av_frame_alloc());
    if (!output) {
        return Conversion::dropped;
    }
    output->format = AV_PIX_FMT_BGRA;
    output->width = codec->width;
    output->height = codec->height;
    // The alignment of 32 may pad each row, so readers of the picture must use linesize and not
    // width times four.
    if (av_frame_get_buffer(output.get(), 32) < 0) {
        return Conversion::dropped;
    }
    if (sws_scale(scaler.context, source->data, source->linesize, 0, source->height, output->data,
                  output->linesize) < 0) {
        return Conversion::dropped;
    }
    decoder.frames.push_back(QueuedFrame{pts, std::move(output)});
    decoder.newest_queued_us = pts;
    return Conversion::converted;
}

// Keeps a frame left out of the queue in place of the one kept before; a move
// of references, so skipping stays free of conversion.
void hold_skipped(VideoDecoder& decoder, AVFrame* frame, std::int64_t pts) {
    // The move overwrites its destination without releasing it, so the older picture must be
    // dropped first or its buffers would leak. Afterwards the caller's frame is blank and can be
    // reused.
    av_frame_unref(decoder.skipped_frame.get());
    av_frame_move_ref(decoder.skipped_frame.get(), frame);
    decoder.skipped_us = pts;
}

// At the end of the stream the last picture is queued when it was left out, so
// a target past the end shows it rather than an earlier queued frame.
Conversion queue_last_skipped(VideoDecoder& decoder) {
    Conversion result = Conversion::dropped;
    // With a last picture at 9,960,000 and a target of 10,100,000, that picture lies over 50 ms
    // short and was skipped; here it is later than the newest queued one and is converted after
    // all. When nothing was skipped both marks can be -1, and the strict comparison keeps the
    // blank frame out.
    if (decoder.skipped_us > decoder.newest_queued_us) {
        result = convert_and_queue(decoder, decoder.skipped_frame.get(), decoder.skipped_us);
    }
    av_frame_unref(decoder.skipped_frame.get());
    decoder.skipped_us = -1;
    return result;
}

// Decodes forward from where the decoder stands until the lookahead limit,
// the queue limit, or the first frame that reaches the target after a seek.
// True when hardware decoding failed.
bool decode_forward(VideoDecoder& decoder, std::int64_t wanted, const RequestLimits& limits) {
    VideoRequest& request = *decoder.request;
    AVCodecContext* codec = codec_of(decoder);
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return false;
    }
    bool gpu_failed = false;
    while (decoder.latest_decoded_us < limits.lookahead_limit_us) {
        const std::int64_t current = std::max<std::int64_t>(request.target_us.load(), 0);
        // A target that moved over 100 ms makes further work for the old one pointless, so control
        // goes back to the worker loop. The difference is taken in doubles because subtracting
        // extreme 64-bit values could overflow.
        if (std::abs(static_cast<double>(wanted) - static_cast<double>(current)) > 100'000.0 ||
            request.cancelled()) {
            break;
        }
        // Stale frames go before the size check below; otherwise a queue full of them would stop
        // decoding for good. At least one frame stays, so there is still something to deliver.
        while (decoder.frames.size() >= 2 &&
               saturating_add(decoder.frames.front().pts_us, 50'000) < wanted) {
            decoder.frames.pop_front();
        }
        if (decoder.frames.size() >= limits.queue_limit) {
            break;
        }
        AVFrame* frame = decoder.decode_frame.get();
        // Finished frames are taken out before more input is fed. When the decoder answers EAGAIN,
        // the rest of the pass reads one packet and sends it.
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            decoder.decode_errors = 0;
            if (!decoder.decode_mode_logged) {
                decoder.decode_mode_logged = true;
                log().info("[video] {} decoding '{}'",
                           is_hardware_frame(*frame) ? "GPU" : "Software", decoder.path);
            }
            const std::int64_t pts = presentation_time_us(decoder, *frame);
            decoder.latest_decoded_us = pts;
            // Past the first frame, a picture must be no more than 50 ms before the target and far
            // enough from the last queued one. At double speed the spacing is 24,000, so of frames
            // 16,667 us apart every second one is converted.
            if (decoder.newest_queued_us < 0 ||
                (saturating_add(pts, 50'000) >= wanted &&
                 pts >= saturating_add(decoder.newest_queued_us, limits.min_spacing_us))) {
                if (convert_and_queue(decoder, frame, pts) == Conversion::gpu_failed) {
                    gpu_failed = true;
                }
            } else {
                hold_skipped(decoder, frame, pts);
            }
            av_frame_unref(frame);
            // After a seek the first queued frame at or past the target ends the loop, so the
            // picture appears without waiting for the lookahead to fill.
            if (gpu_failed || decoder.latest_decoded_us >= limits.lookahead_limit_us ||
                (decoder.last_delivered_us < 0 && decoder.newest_queued_us >= wanted)) {
                break;
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            gpu_failed = queue_last_skipped(decoder) == Conversion::gpu_failed;
            break;
        }
        // A real decode error is counted but still falls through to the next packet, which may get
        // the decoder going again. The count is cleared whenever a frame comes out.
        if (received != AVERROR(EAGAIN)) {
            ++decoder.decode_errors;
        }
        if (decoder.gpu_active && decoder.decode_errors > failure_limit) {
            gpu_failed = true;
            break;
        }
        const int read = av_read_frame(input_of(decoder), packet);
        if (read == AVERROR_EOF) {
            decoder.end_of_input = true;
            // An empty packet starts draining, and the frames the decoder held back come out on
            // the following passes. Sending it to a decoder that is already draining fails, and
            // the loop ends.
            if (avcodec_send_packet(codec, nullptr) < 0) {
                break;
            }
            continue;
        }
        if (read < 0) {
            log().error("[video] worker: packet error '{}': {}", decoder.path, av_error_text(read));
            break;
        }
        if (packet->stream_index == decoder.stream.stream_index) {
            const int sent = avcodec_send_packet(codec, packet);
            if (sent < 0) {
                ++decoder.decode_errors;
                log().error("[video] worker: send_packet '{}': {}", decoder.path,
                            av_error_text(sent));
            }
        }
        // This runs for packets of other streams and for refused ones too, as the packet is reused
        // by the next read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return gpu_failed;
}

// The queued frame nearest the wanted time; a tie picks the earlier frame.
const QueuedFrame* nearest_frame(const VideoDecoder& decoder, std::int64_t wanted) {
    const QueuedFrame* before = nullptr;
    const QueuedFrame* after = nullptr;
    // The scan relies on the queue being in rising time order: it keeps the last frame at or
    // before the target and stops at the first one after it. The returned pointer refers into the
    // queue and must be used before the queue changes; it is null when the queue is empty.
    for (const auto& frame : decoder.frames) {
        if (frame.pts_us <= wanted) {
            before = &frame;
        } else {
            after = &frame;
            break;
        }
    }
    if (before == nullptr || after == nullptr) {
        return before != nullptr ? before : after;
    }
    const double behind = static_cast<double>(wanted) - static_cast<double>(before->pts_us);
    const double ahead = static_cast<double>(after->pts_us) - static_cast<double>(wanted);
    // For a target of 40,000 between 33,333 and 66,667 the distances are 6,667 and 26,667, so the
    // earlier frame wins.
    return ahead < behind ? after : before;
}

void deliver_nearest(VideoDecoder& decoder, FrameDelivery& delivery, NotifySender& frame_ready,
                     std::int64_t wanted, const RequestLimits& limits, std::uint32_t width,
                     std::uint32_t height) {
    const QueuedFrame* picked = nearest_frame(decoder, wanted);
    if (picked == nullptr) {
        return;
    }
    // Parked or slowly moving targets often pick the same frame again; its distance of 0 is under
    // the spacing, so it is not sent twice. After a seek the mark is -1 and this test is skipped.
    if (decoder.last_delivered_us >= 0 &&
        std::abs(static_cast<double>(picked->pts_us) -
                 static_cast<double>(decoder.last_delivered_us)) <
            static_cast<double>(std::max<std::int64_t>(limits.min_spacing_us, 1))) {
        return;
    }
    delivery.prune();
    // With four pictures outstanding no more are handed over. The mark is left alone, so a later
    // request can still deliver this frame.
    if (delivery.outstanding_count() > 3) {
        return;
    }
    const AVFrame& picture = *picked->picture;
    std::optional<PackedBgra> packed;
    if (picture.data[0] != nullptr && picture.linesize[0] > 0 && picture.height > 0) {
        const auto stride = static_cast<std::size_t>(picture.linesize[0]);
        packed = pack_bgra_frame(width, height, stride, picture.data[0],
                                 stride * static_cast<std::size_t>(picture.height));
    }
    if (!packed) {
        log().error("[video] Invalid decoded BGRA frame dimensions");
        return;
    }
    // Set only once packing has worked, so a failed picture does not block its neighbours through
    // the spacing test.
    decoder.last_delivered_us = picked->pts_us;
    delivery.deliver(picked->pts_us, BgraImage{next_image_id(), packed->width, packed->height,
                                               std::move(packed->pixels)});
    frame_ready.try_send();
}

}  // namespace

bool video_worker_loop(VideoDecoder& decoder, FrameDelivery& delivery, NotifySender& frame_ready,
                       std::uint32_t width, std::uint32_t height) {
    VideoRequest& request = *decoder.request;
    std::uint64_t last_seen = 0;
    while (true) {
        if (request.cancelled()) {
            return false;
        }
        request.park_while_unchanged(last_seen);
        if (request.cancelled()) {
            return false;
        }
        // The generation is read before the target. If a new request arrives in between, last_seen
        // keeps the older number and the next pass parks against that, so the new request is not
        // taken for one already handled.
        const std::uint64_t generation = request.generation.load(std::memory_order_acquire);
        const std::int64_t target = request.target_us.load(std::memory_order_acquire);
        const std::int64_t wanted = std::max<std::int64_t>(target, 0);
        // Aiming 50 ms early leaves room to decode up to the target: 2,000,000 seeks to 1,950,000,
        // and targets under 50,000 seek to 0.
        const std::int64_t seek_point = std::max<std::int64_t>(saturating_add(target, -50'000), 0);
        const RequestLimits limits = limits_for(request.speed_permille.load(), wanted);

        if (should_seek(decoder, wanted, seek_point) && !seek_to(decoder, seek_point)) {
            last_seen = generation;
            request.served_generation.store(generation, std::memory_order_release);
            continue;
        }
        if (decode_forward(decoder, wanted, limits)) {
            // The generation is not marked as served here, so the request stays open for the
            // software loop, which starts again with last_seen at 0.
            return true;
        }
        last_seen = generation;
        deliver_nearest(decoder, delivery, frame_ready, wanted, limits, width, height);
        // The release store comes after the delivery, so a thread that loads this number with
        // acquire also sees what was delivered for it.
        request.served_generation.store(generation, std::memory_order_release);
    }
}

void run_video_worker_thread(VideoWorkerInputs inputs) {
    {
        auto delivery = std::make_unique<FrameDelivery>(inputs.slot);
        auto decoder = open_video_decoder(inputs.path, inputs.request, inputs.try_gpu);
        bool retry_in_software = !decoder && decoder.error().gpu_attempted;
        if (decoder) {
            retry_in_software = video_worker_loop(**decoder, *delivery, inputs.frame_ready,
                                                  inputs.width, inputs.height);
            // The hardware decoder is let go before the file is opened a second time; the delivery
            // lives on and serves both decoders.
            decoder->reset();
        }
        if (retry_in_software) {
            log().warn("[video] GPU decoding failed, continuing in software");
            auto software = open_video_decoder(inputs.path, inputs.request, false);
            if (software) {
                video_worker_loop(**software, *delivery, inputs.frame_ready, inputs.width,
                                  inputs.height);
            }
        }
        // Whoever waits for the worker to end learns it before the delivery
        // waits for the renderer to let go of its pictures.
        inputs.worker_exit.release();
        delivery.reset();
    }
    inputs.request.reset();
    inputs.frame_ready.release();
}

}  // namespace kelvanor::media
