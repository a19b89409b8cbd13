#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "kelvanor-media/media_input.hpp"
#include "kelvanor-media/video_request.hpp"

struct AVFrame;
struct SwsContext;

namespace kelvanor::media {

struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct QueuedFrame {
    std::int64_t pts_us = 0;
    FramePtr picture;  // BGRA
};

// Whether the library describes the pixel format; the scaler aborts on one it does not.
bool is_known_pixel_format(int format);

// The pixel converter to BGRA with the source it was built for.
struct Scaler {
    Scaler() = default;
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;
    ~Scaler();
    void replace(SwsContext* context, int format, int width, int height, int out_width,
                 int out_height);

    SwsContext* context = nullptr;
    int source_format = -1;
    int source_width = 0;
    int source_height = 0;
    int width = 0;
    int height = 0;
};

// The decoding state one video worker owns for one file.
struct VideoDecoder {
    VideoDecoder(std::string file_path, std::shared_ptr<VideoRequest> shared_request,
                 VideoStream video_stream)
        : path(std::move(file_path)),
          request(std::move(shared_request)),
          stream(std::move(video_stream)) {}

    std::deque<QueuedFrame> frames;  // oldest first
    Scaler scaler;
    std::int64_t newest_queued_us = -1;
    std::uint32_t gpu_download_failures = 0;
    FramePtr decode_frame;
    std::string path;
    std::shared_ptr<VideoRequest> request;
    VideoStream stream;  // the input, the opened decoder, the stream index and time base
    // The newest decoded frame left out of the queue, held by reference and not converted:
    // when the stream ends before any frame reaches the target (a target past the video's
    // end), it is queued then, so the last picture shows rather than an older one. Declared
    // after the stream, so it is let go before the decoder it came from.
    FramePtr skipped_frame;
    std::int64_t skipped_us = -1;
    std::int64_t latest_decoded_us = 0;
    std::int64_t last_delivered_us = -1;
    std::uint32_t decode_errors = 0;
    bool gpu_active = false;
    bool end_of_input = false;
    bool decode_mode_logged = false;
};

// Why opening failed: whether a hardware device had been attached first, in
// which case the caller tries once more in software.
struct DecoderOpenFailure {
    bool gpu_attempted = false;
};

std::expected<std::unique_ptr<VideoDecoder>, DecoderOpenFailure> open_video_decoder(
    const std::filesystem::path& path, std::shared_ptr<VideoRequest> request, bool want_gpu);

}  // namespace kelvanor::media
