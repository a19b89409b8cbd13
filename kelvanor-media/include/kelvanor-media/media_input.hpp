#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include "kelvanor-media/cancel_flag.hpp"
#include "kelvanor-media/media_error.hpp"

struct AVFormatContext;
struct AVCodecContext;

namespace kelvanor::media {

// An opened demuxer with its streams probed. Every blocking read inside the
// library polls the cancel flag, so setting it from another thread ends a slow
// open or read. Closing happens when the value goes.
class MediaInput {
  public:
    static std::expected<MediaInput, MediaError> open(const std::filesystem::path& path,
                                                      CancelFlag cancel);

    MediaInput(MediaInput&& other) noexcept;
    MediaInput& operator=(MediaInput&& other) noexcept;
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;
    ~MediaInput();

    AVFormatContext* context() const { return context_; }

  private:
    MediaInput(AVFormatContext* context, CancelFlag cancel);
    AVFormatContext* context_ = nullptr;
    CancelFlag cancel_;
};

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const;
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct StreamTimeBase {
    int numerator = 0;
    int denominator = 1;
};

// A media input with its best video stream chosen and a decoder context made
// from that stream's parameters (not yet opened).
struct VideoStream {
    MediaInput input;
    int stream_index = -1;
    StreamTimeBase time_base;
    CodecContextPtr decoder_context;
};

std::expected<VideoStream, MediaError> open_video_stream(const std::filesystem::path& path,
                                                         CancelFlag cancel);

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The stream's picture size as its parameters give it; empty when they give none.
PictureSize picture_size(const VideoStream& stream);

}  // namespace kelvanor::media
