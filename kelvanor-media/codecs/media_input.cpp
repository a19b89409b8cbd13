/*
 * Opens a media file with libavformat and prepares, without opening a decoder, a codec context for
 * its best video stream. The path is checked first, then the container is opened and probed under
 * an interrupt callback that reads the caller's cancel flag. The resulting input owns both the
 * format context and a hold on that flag, because the library keeps a raw pointer to the flag for
 * as long as the context lives. Failures come back as messages, not exceptions.
 */
#include "kelvanor-media/media_input.hpp"

#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "kelvanor-media/media_log.hpp"

namespace kelvanor::media {

namespace {

int interrupt_when_cancelled(void* opaque) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel->load(std::memory_order_acquire) ? 1 : 0;
}

// Paths are bytes here; the library and the log records want Unicode text.
bool is_valid_utf8(std::string_view text) {
    // Each pass consumes one whole character: the lead byte gives the length and the top bits, the
    // following bytes add six bits each. Empty text is valid.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code_point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // For the bytes E2 82 AC the lead leaves 0x2, the next byte makes it 0x82 and the last
            // 0x20AC.
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, this refuses characters written longer than needed: C0 80
        // decodes to 0, below the 0x80 that two bytes must reach. Surrogates and values past
        // 0x10FFFF are refused as well.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string av_error_text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

MediaInput::MediaInput(AVFormatContext* context, CancelFlag cancel)
    : context_(context), cancel_(std::move(cancel)) {}

MediaInput::MediaInput(MediaInput&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), cancel_(std::move(other.cancel_)) {}

MediaInput& MediaInput::operator=(MediaInput&& other) noexcept {
    if (this != &other) {
        if (context_ != nullptr) {
            // The old context is closed while cancel_ still holds its own flag, since closing may
            // call the interrupt callback, which reads that flag.
            avformat_close_input(&context_);
        }
        context_ = std::exchange(other.context_, nullptr);
        cancel_ = std::move(other.cancel_);
    }
    return *this;
}

MediaInput::~MediaInput() {
    if (context_ != nullptr) {
        avformat_close_input(&context_);
    }
}

std::expected<MediaInput, MediaError> MediaInput::open(const std::filesystem::path& path,
                                                       CancelFlag cancel) {
    if (cancel->load(std::memory_order_acquire)) {
        return std::unexpected(MediaError{"Media loading cancelled"});
    }
    const std::string& text = path.native();
    if (!is_valid_utf8(text)) {
        return std::unexpected(MediaError{"Invalid media path"});
    }
    // A nul passes the UTF-8 check, but c_str() would end there for the library and a different,
    // shorter path would be opened.
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(MediaError{"nul byte found in provided data"});
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        return std::unexpected(MediaError{"Could not allocate media input"});
    }
    context->interrupt_callback.callback = interrupt_when_cancelled;
    // The raw pointer stays good because the flag's holder moves into the MediaInput on success;
    // moving the holder does not move the flag.
    context->interrupt_callback.opaque = cancel.get();
    // On failure the library frees the context itself.
    int result = avformat_open_input(&context, text.c_str(), nullptr, nullptr);
    if (result < 0) {
        return std::unexpected(MediaError{av_error_text(result)});
    }
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) {
        avformat_close_input(&context);
        return std::unexpected(MediaError{av_error_text(result)});
    }
    // A probe cut short by the cancel may still report success with the streams half described
    // (a picture without its pixel format): what it found is never used.
    if (cancel->load(std::memory_order_acquire)) {
        avformat_close_input(&context);
        return std::unexpected(MediaError{"Media loading cancelled"});
    }
    return MediaInput(context, std::move(cancel));
}

void CodecContextDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

std::expected<VideoStream, MediaError> open_video_stream(const std::filesystem::path& path,
                                                         CancelFlag cancel) {
    auto input = MediaInput::open(path, std::move(cancel));
    if (!input) {
        return std::unexpected(input.error());
    }
    AVFormatContext* context = input->context();
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        media_logger(video_player_log_target)
            ->error("[video] No video stream found: {}", path.string());
        return std::unexpected(MediaError{"No video stream found"});
    }
    const AVStream* stream = context->streams[index];
    // No codec is named yet: the parameters alone supply the size that picture_size reads, and
    // whoever wants frames finds and opens the decoder later.
    CodecContextPtr decoder(avcodec_alloc_context3(nullptr));
    if (!decoder) {
        return std::unexpected(MediaError{av_error_text(AVERROR(ENOMEM))});
    }
    const int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result < 0) {
        return std::unexpected(MediaError{av_error_text(result)});
    }
    // The input is moved before the time base is read. That is fine because the move only passes
    // the context pointer on, and the stream belongs to that context, which stays where it is.
    return VideoStream{std::move(*input), index,
                       StreamTimeBase{stream->time_base.num, stream->time_base.den},
                       std::move(decoder)};
}

PictureSize picture_size(const VideoStream& stream) {
    const AVCodecContext* context = stream.decoder_context.get();
    // The library's sizes are signed, so zero or negative ones are turned into the default
    // PictureSize before the casts could make them huge.
    if (!context || context->width <= 0 || context->height <= 0)
        return {};
    return {static_cast<std::uint32_t>(context->width),
            static_cast<std::uint32_t>(context->height)};
}

}  // namespace kelvanor::media
