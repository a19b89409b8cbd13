#pragma once
// The shared accounting of the live stream's bounded frame queue and the reservation each
// admitted frame holds against it. Dropping the reservation gives its bytes and its frame back,
// on whichever thread drops it: after the frame was applied, when handing it on failed, or when
// the queue is discarded with frames still in it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvanor::desk {

struct LiveFrameAccounting {
    std::mutex mutex;
    std::uint64_t reserved_bytes = 0;
    std::uint64_t reserved_frames = 0;
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> admitted_at;
    std::uint64_t peak_bytes = 0;
    std::uint64_t peak_frames = 0;
    std::uint64_t overflow_count = 0;
    std::uint64_t next_id = 1;
};

class LiveFrameReservation {
  public:
    // Charges the frame's bytes against the accounting; none (and one more overflow) when the
    // queue already holds `frame_limit` frames or the bytes would pass `byte_limit`.
    static std::optional<LiveFrameReservation> admit(
        std::shared_ptr<LiveFrameAccounting> accounting, std::uint64_t bytes,
        std::uint64_t byte_limit, std::uint64_t frame_limit);

    LiveFrameReservation(LiveFrameReservation&& other) noexcept;
    LiveFrameReservation& operator=(LiveFrameReservation&& other) noexcept;
    LiveFrameReservation(const LiveFrameReservation&) = delete;
    LiveFrameReservation& operator=(const LiveFrameReservation&) = delete;
    ~LiveFrameReservation() { release(); }

    std::uint64_t bytes() const { return bytes_; }

  private:
    LiveFrameReservation(std::shared_ptr<LiveFrameAccounting> accounting, std::uint64_t bytes,
                         std::uint64_t id)
        : accounting_(std::move(accounting)), bytes_(bytes), id_(id) {}
    void release();

    std::shared_ptr<LiveFrameAccounting> accounting_;
    std::uint64_t bytes_ = 0;
    std::uint64_t id_ = 0;
};

}  // namespace kelvanor::desk
