/*
 * Builds a ready video decoder: it opens the stream, optionally attaches a hardware device, opens
 * the codec, and prepares a BGRA scaler and two reusable frames. Each failure is logged here, and
 * the returned value tells the caller whether a second attempt without hardware makes sense. The
 * small owners for frames and scalers release their library objects when replaced or destroyed.
 */
#include "kelvanor-media/video_decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "kelvanor-media/media_log.hpp"

namespace kelvanor::media {

namespace {

void log_open_failure(std::string_view what, const std::string& path, const std::string& error) {
    media_logger(video_player_log_target)->error("[video] worker: {} '{}': {}", what, path, error);
}

// The platform's hardware video decoding: VA-API here. No pixel-format
// callback is installed; the library picks the hardware format when the
// device supports the codec.
bool attach_hardware_device(AVCodecContext* context) {
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
        return false;
    }
    // The reference is handed over, not shared: the codec context now owns it and drops it when it
    // is freed.
    context->hw_device_ctx = device;
    return true;
}

}  // namespace

bool is_known_pixel_format(int format) {
    // The unset format, -1, has no descriptor and so counts as unknown.
    return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format)) != nullptr;
}

void FrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

Scaler::~Scaler() {
    sws_freeContext(context);
}

void Scaler::replace(SwsContext* new_context, int format, int source_w, int source_h, int out_width,
                     int out_height) {
    // Freeing a null context does nothing, so the first call needs no special case. The source
    // format and size are stored with the context because the worker compares them with each frame
    // to decide on a rebuild.
    sws_freeContext(context);
    context = new_context;
    source_format = format;
    source_width = source_w;
    source_height = source_h;
    width = out_width;
    height = out_height;
}

std::expected<std::unique_ptr<VideoDecoder>, DecoderOpenFailure> open_video_decoder(
    const std::filesystem::path& path, std::shared_ptr<VideoRequest> request, bool want_gpu) {
    const std::string path_text = path.string();
    auto stream = open_video_stream(path, request->cancel);
    if (!stream) {
        log_open_failure("open failed", path_text, stream.error().message);
        return std::unexpected(DecoderOpenFailure{false});
    }
    AVCodecContext* context = stream->decoder_context.get();
    // Zero lets the library choose the number of threads. These settings and the hardware device
    // must be in place before avcodec_open2, which sets up threading and hardware use from them.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME;
    const bool gpu_active = want_gpu && attach_hardware_device(context);

    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    const int opened = codec == nullptr || !av_codec_is_decoder(codec)
                           ? AVERROR_DECODER_NOT_FOUND
                           : avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        log_open_failure("decoder open failed", path_text, av_error_text(opened));
        // Only a failure with a device attached is worth repeating in software; the other exits
        // report false because the same step would fail there too.
        return std::unexpected(DecoderOpenFailure{gpu_active});
    }

    // The scaler takes only a described picture: a stream whose probe never learnt its pixel
    // format or size is refused here rather than inside the scaler.
    if (!is_known_pixel_format(context->pix_fmt) || context->width <= 0 || context->height <= 0) {
        log_open_failure("unknown picture format", path_text, av_error_text(AVERROR_INVALIDDATA));
        return std::unexpected(DecoderOpenFailure{false});
    }
    auto decoder =
        std::make_unique<VideoDecoder>(path_text, std::move(request), std::move(*stream));
    decoder->gpu_active = gpu_active;
    // This first scaler assumes the probed format. Frames downloaded from the GPU may arrive in
    // another one, and the worker then replaces it.
    SwsContext* scaler = sws_getContext(context->width, context->height, context->pix_fmt,
                                        context->width, context->height, AV_PIX_FMT_BGRA,
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        log_open_failure("scaler failed", path_text, av_error_text(AVERROR(EINVAL)));
        return std::unexpected(DecoderOpenFailure{false});
    }
    // The context pointer is still good although the stream was moved into the decoder: the move
    // passed on ownership, not the object.
    decoder->scaler.replace(scaler, context->pix_fmt, context->width, context->height,
                            context->width, context->height);
    decoder->decode_frame.reset(av_frame_alloc());
    decoder->skipped_frame.reset(av_frame_alloc());
    if (!decoder->decode_frame || !decoder->skipped_frame) {
        log_open_failure("decoder open failed", path_text, av_error_text(AVERROR(ENOMEM)));
        return std::unexpected(DecoderOpenFailure{false});
    }
    return decoder;
}

}  // namespace kelvanor::media
