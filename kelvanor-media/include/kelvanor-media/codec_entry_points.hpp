#pragma once
// What the codec module offers the program: the calls that need the libav* libraries or the
// sound output. The module is loaded on the first of them, so a program that plays no video
// never loads those libraries (they are many, and loading them costs a start-up noticeable to
// the person waiting for the window).

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "kelvanor-media/audio_player.hpp"
#include "kelvanor-media/cancel_flag.hpp"
#include "kelvanor-media/media_error.hpp"
#include "kelvanor-media/media_input.hpp"
#include "kelvanor-media/video_worker.hpp"

namespace kelvanor::media {

// Raised whenever a field changes meaning, so that a module of another build is refused.
inline constexpr int codec_entry_points_version = 1;

struct CodecEntryPoints {
    int version = codec_entry_points_version;
    // The picture size of the file's best video stream, read from a probe that is closed again.
    std::expected<PictureSize, MediaError> (*measure_video)(const std::filesystem::path& path,
                                                            CancelFlag cancel) = nullptr;
    // The body of a clip's video worker thread.
    void (*run_video_worker)(VideoWorkerInputs inputs) = nullptr;
    // Starts the "kelvanor-audio" thread that follows the control; the system's text when it
    // refuses a thread.
    std::expected<void, std::string> (*start_audio_worker)(
        std::shared_ptr<AudioControl> control, std::shared_ptr<const AudioControlState> first,
        std::shared_ptr<std::atomic<bool>> audible) = nullptr;
    bool (*wait_for_audio_workers)(std::chrono::milliseconds patience) = nullptr;
};

}  // namespace kelvanor::media

// The module's one exported symbol.
extern "C" const kelvanor::media::CodecEntryPoints* kelvanor_media_codec_entry_points();
