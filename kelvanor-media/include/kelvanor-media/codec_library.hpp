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

// The body of a clip's video worker thread; without the module it ends at once (the clip's
// exit channel closes as the inputs go).
void run_video_worker(VideoWorkerInputs inputs);

}  // namespace kelvanor::media
