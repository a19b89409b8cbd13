#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "kelvanor-media/frame_delivery.hpp"
#include "kelvanor-media/notify_channel.hpp"
#include "kelvanor-media/video_decoder.hpp"
#include "kelvanor-media/video_request.hpp"

namespace kelvanor::media {

// What a clip's video worker thread is started with.
struct VideoWorkerInputs {
    std::filesystem::path path;
    std::shared_ptr<LatestFrameSlot> slot;
    std::shared_ptr<VideoRequest> request;
    NotifySender frame_ready;
    NotifySender worker_exit;  // never sent on; closes when the worker ends
    std::uint32_t width = 0;   // the picture size measured when the clip was opened
    std::uint32_t height = 0;
    bool try_gpu = true;
};

// The body of the worker thread: decodes on demand until the clip is cancelled
// or cannot be decoded. A hardware failure restarts it once in software.
void run_video_worker_thread(VideoWorkerInputs inputs);

// The request loop; true only when hardware decoding failed and a software
// retry is wanted.
bool video_worker_loop(VideoDecoder& decoder, FrameDelivery& delivery, NotifySender& frame_ready,
                       std::uint32_t width, std::uint32_t height);

}  // namespace kelvanor::media
