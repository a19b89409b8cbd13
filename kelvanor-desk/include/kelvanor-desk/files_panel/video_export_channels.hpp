#pragma once
// The video tools' events on their way to the export's job on the UI thread. Progress and status
// wait in a channel of 1000, a failure or a cancellation in a slot of one; the tools never wait
// for the UI thread, so an event that finds its channel full is dropped. The UI side drains the
// progress in order and takes the result after it, so the job's last word is the result.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-media/video_export.hpp"

namespace kelvanor::desk {

class VideoExportChannels {
  public:
    static constexpr std::size_t progress_capacity = 1000;

    // From the tools' thread. True when the UI side is to be woken: the first progress or status
    // taken since it last drained them.
    bool send(const media::VideoExportEvent& event) {
        std::lock_guard lock(mutex_);
        if (std::holds_alternative<media::ExportFailed>(event) ||
            std::holds_alternative<media::ExportCancelled>(event)) {
            if (!result_)
                result_ = event;
            return false;
        }
        if (progress_.size() >= progress_capacity)
            return false;
        progress_.push_back(event);
        return !std::exchange(woken_, true);
    }

    // On the UI thread: the progress and status events waiting, in the order they were sent.
    std::vector<media::VideoExportEvent> drain_progress() {
        std::lock_guard lock(mutex_);
        std::vector<media::VideoExportEvent> drained(progress_.begin(), progress_.end());
        progress_.clear();
        woken_ = false;
        return drained;
    }

    // The failure or cancellation, once.
    std::optional<media::VideoExportEvent> take_result() {
        std::lock_guard lock(mutex_);
        return std::exchange(result_, std::nullopt);
    }

  private:
    std::mutex mutex_;
    std::deque<media::VideoExportEvent> progress_;
    std::optional<media::VideoExportEvent> result_;
    bool woken_ = false;
};

}  // namespace kelvanor::desk
