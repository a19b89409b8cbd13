#pragma once
// The calls of the codec module, which is loaded the first time one of them is made (from any
// thread; the loading happens once).

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "kelvanor-media/cancel_flag.hpp"
#include "kelvanor-media/codec_entry_points.hpp"
#include "kelvanor-media/media_error.hpp"
#include "kelvanor-media/media_input.hpp"
#include "kelvanor-media/video_worker.hpp"

namespace kelvanor::media {

// The module's entry points; why it could not be loaded otherwise.
std::expected<const CodecEntryPoints*, std::string> codec_entry_points();

// The picture size of the file's best video stream.
std::expected<PictureSize, MediaError> measure_video(const std::filesystem::path& path,
                                                     CancelFlag cancel);

// Starts a clip's video worker on a detached thread of its own, counted until it ends; without
// the module the worker ends at once (the clip's exit channel closes as the inputs go). The
// system's text when it refuses a thread.
std::expected<void, std::string> start_video_worker(VideoWorkerInputs inputs);

// Waits until every video worker has ended, at most `patience`; whether they all did. A program
// calls it before its statics go, once its clips are cancelled, as a worker still opening or
// stopping may still log.
bool wait_for_video_workers(std::chrono::milliseconds patience);

}  // namespace kelvanor::media
