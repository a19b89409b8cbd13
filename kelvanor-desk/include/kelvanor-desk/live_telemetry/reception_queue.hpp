#pragma once
// The shared control of one live link and its two queues. Raw frames arrive on the transport's
// thread and are admitted into the reception queue under a budget of bytes and frames; the
// pipeline parses them and passes them on through the publication queue to the live outing on
// the UI thread. A frame keeps its share of the budget (its guard) until the outing side has
// published what it changed, so the budget bounds both queues and the unpublished work.
//
// A frame that does not fit is never dropped silently: the link records why and cancels
// itself, so that the connection starts again from a state checkpoint.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/live_telemetry/archive_receipt.hpp"
#include "kelvanor-desk/live_telemetry/bounded_queue.hpp"
#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

namespace kelvanor::desk::live_telemetry {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint64_t reception_budget_bytes = 8 * 1024 * 1024;
inline constexpr std::uint64_t reception_budget_frames = 256;
// What one parsed frame record costs besides its bytes.
inline constexpr std::uint64_t frame_fixed_cost = 1064;
inline constexpr std::size_t reception_queue_capacity = 256;
inline constexpr std::size_t publication_queue_capacity = 256;

inline constexpr const char* truncated_frame_reason = "Truncated live frame";
inline constexpr const char* reception_overflow_reason =
    "Live reception could not keep up; reconnecting at a checkpoint";

struct LiveQueueStats {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint64_t peak_bytes = 0;
    std::uint64_t peak_frames = 0;
    std::uint64_t overflows = 0;
    std::uint64_t next_sequence = 0;
    std::map<std::uint64_t, Instant> enqueue_times{};
};

// What live health publishes of the statistics.
struct QueueSnapshot {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint64_t peak_bytes = 0;
    std::uint64_t peak_frames = 0;
    std::uint64_t overflows = 0;
    double oldest_age_ms = 0.0;  // of the oldest queued frame; 0 when none is queued
    friend bool operator==(const QueueSnapshot&, const QueueSnapshot&) = default;
};

struct SharedQueueStats {
    mutable std::mutex mutex;
    LiveQueueStats stats;
};

// A queued frame's share of the budget, given back when the guard is dropped.
class FrameGuard {
  public:
    FrameGuard(std::shared_ptr<SharedQueueStats> stats, std::uint64_t cost, std::uint64_t sequence)
        : stats_(std::move(stats)), cost_(cost), sequence_(sequence) {}
    FrameGuard(FrameGuard&& other) noexcept
        : stats_(std::move(other.stats_)), cost_(other.cost_), sequence_(other.sequence_) {}
    FrameGuard& operator=(FrameGuard&& other) noexcept;
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    ~FrameGuard() { release(); }

    std::uint64_t cost() const { return cost_; }

  private:
    void release();

    std::shared_ptr<SharedQueueStats> stats_;
    std::uint64_t cost_ = 0;
    std::uint64_t sequence_ = 0;
};

struct QueuedFrame {
    std::vector<std::uint8_t> bytes;
    FrameGuard guard;
    Instant arrival;
};

// One parsed frame on its way to the live outing.
struct PublicationItem {
    telemetry::AklnFrame frame;
    Instant arrival;
    Instant dequeued;
    FrameGuard guard;
    std::uint64_t link_tag = 0;
    // The frame's receipt from the live archive; none without one, or when it refused the frame.
    ArchiveReceipt receipt{};
};

class LiveLinkControl {
  public:
    // `channel_count` is the number of channels of the stream's validated header.
    static std::shared_ptr<LiveLinkControl> create(CancellationToken token,
                                                   std::size_t channel_count);

    // Offers one raw frame that arrived at `arrival`; true when it was queued. Safe on any
    // thread; never waits beyond a short lock and never parses the frame.
    bool admit(std::span<const std::uint8_t> frame, Instant arrival);
    bool admit(std::span<const std::byte> frame, Instant arrival);

    // Records why the link ends (the last reason wins) and cancels it.
    void reconnect_at_checkpoint(std::string reason);
    // Takes the recorded reason out, leaving none.
    std::optional<std::string> take_reconnect_reason();

    QueueSnapshot queue_snapshot(Instant now) const;

    const CancellationToken& token() const { return token_; }
    std::size_t channel_count() const { return channel_count_; }
    BoundedQueue<QueuedFrame>& reception() { return *reception_; }
    BoundedQueue<PublicationItem>& publication() { return *publication_; }
    const std::shared_ptr<BoundedQueue<PublicationItem>>& publication_queue() const {
        return publication_;
    }

  private:
    LiveLinkControl(CancellationToken token, std::size_t channel_count);

    std::optional<std::uint64_t> decoded_size_estimate(std::span<const std::uint8_t> frame);

    std::shared_ptr<BoundedQueue<QueuedFrame>> reception_;
    std::shared_ptr<BoundedQueue<PublicationItem>> publication_;
    std::shared_ptr<SharedQueueStats> stats_;
    mutable std::mutex reason_mutex_;
    std::optional<std::string> reconnect_reason_;
    CancellationToken token_;
    std::size_t channel_count_ = 0;
};

}  // namespace kelvanor::desk::live_telemetry
