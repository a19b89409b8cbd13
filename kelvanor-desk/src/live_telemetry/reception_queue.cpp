/*
 * Limits how much memory and how many frames a live link may hold between arrival and release.
 * Admission estimates a frame's decoded cost, charges it to shared statistics and queues the raw
 * bytes with a guard that carries the charge. The guard moves along with the frame and gives the
 * charge back when released, so frames waiting for publication still count. A truncated or excess
 * frame is refused, and the link is told to reconnect by storing a reason and cancelling its
 * token.
 */
#include "kelvanor-desk/live_telemetry/reception_queue.hpp"

#include <algorithm>
#include <limits>

namespace kelvanor::desk::live_telemetry {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// Stops at the maximum instead of wrapping, because a wrapped cost would look small and pass the
// budget check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > saturated / b ? saturated : a * b;
}

// Where a sample frame keeps its kind and its row count.
constexpr std::size_t kind_offset = 8;
constexpr std::uint8_t samples_kind = 2;
constexpr std::size_t row_count_offset = 17;
// The row count takes bytes 17 and 18, so 19 bytes are the fewest that hold it.
constexpr std::size_t shortest_sample_frame = 19;

}  // namespace

// Gives back the charge this guard already holds before taking over the other's. The moved-from
// guard is left without stats_, so its own release does nothing and no charge is returned twice.
FrameGuard& FrameGuard::operator=(FrameGuard&& other) noexcept {
    if (this != &other) {
        release();
        stats_ = std::move(other.stats_);
        cost_ = other.cost_;
        sequence_ = other.sequence_;
    }
    return *this;
}

void FrameGuard::release() {
    if (!stats_)
        return;
    {
        // The inner scope ends the lock before stats_ is reset, since that reset may destroy the
        // mutex with the last reference.
        std::lock_guard lock(stats_->mutex);
        LiveQueueStats& stats = stats_->stats;
        // The subtractions are capped at what is left, so the unsigned counters cannot wrap below
        // zero.
        stats.bytes -= std::min(stats.bytes, cost_);
        stats.frames -= std::min<std::uint64_t>(stats.frames, 1);
        stats.enqueue_times.erase(sequence_);
    }
    stats_.reset();
}

LiveLinkControl::LiveLinkControl(CancellationToken token, std::size_t channel_count)
    : reception_(std::make_shared<BoundedQueue<QueuedFrame>>(reception_queue_capacity)),
      publication_(std::make_shared<BoundedQueue<PublicationItem>>(publication_queue_capacity)),
      stats_(std::make_shared<SharedQueueStats>()),
      token_(std::move(token)),
      channel_count_(channel_count) {}

std::shared_ptr<LiveLinkControl> LiveLinkControl::create(CancellationToken token,
                                                         std::size_t channel_count) {
    return std::shared_ptr<LiveLinkControl>(new LiveLinkControl(std::move(token), channel_count));
}

// The decoded size of a frame as far as its first bytes tell; nothing for a sample frame too
// short to carry its row count.
std::optional<std::uint64_t> LiveLinkControl::decoded_size_estimate(
    std::span<const std::uint8_t> frame) {
    const std::uint64_t length = frame.size();
    // The length test comes first so that byte 8 is read only when it exists. Any other kind is
    // estimated at eight times its length: 100 bytes count as 800.
    if (length <= 8 || frame[kind_offset] != samples_kind)
        return saturating_mul(8, length);
    if (length < shortest_sample_frame)
        return std::nullopt;
    // Low byte first: 0x2c followed by 0x01 is 300 rows. With 10 channels a row counts 10 * 24 +
    // 64 = 304 bytes, so the frame is estimated at 91200.
    const std::uint64_t rows =
        std::uint64_t{frame[row_count_offset]} | (std::uint64_t{frame[row_count_offset + 1]} << 8);
    const std::uint64_t per_row = saturating_add(saturating_mul(channel_count_, 24), 64);
    return saturating_mul(rows, per_row);
}

bool LiveLinkControl::admit(std::span<const std::uint8_t> frame, Instant arrival) {
    if (token_.is_cancelled())
        return false;
    const auto estimate = decoded_size_estimate(frame);
    if (!estimate) {
        reconnect_at_checkpoint(truncated_frame_reason);
        return false;
    }
    const std::uint64_t cost =
        saturating_add(saturating_add(*estimate, frame.size()), frame_fixed_cost);
    std::uint64_t sequence = 0;
    {
        std::unique_lock lock(stats_->mutex);
        LiveQueueStats& stats = stats_->stats;
        // Comparing the cost with the remaining room avoids adding it to the total, which could
        // overflow when the cost is saturated.
        const std::uint64_t room =
            stats.bytes > reception_budget_bytes ? 0 : reception_budget_bytes - stats.bytes;
        if (cost > room || stats.frames >= reception_budget_frames) {
            ++stats.overflows;
            // Unlocked first, so the statistics mutex is not held while the reason is stored and
            // the token cancelled.
            lock.unlock();
            reconnect_at_checkpoint(reception_overflow_reason);
            return false;
        }
        stats.bytes += cost;
        stats.frames += 1;
        stats.peak_bytes = std::max(stats.peak_bytes, stats.bytes);
        stats.peak_frames = std::max(stats.peak_frames, stats.frames);
        // Numbers rise in order of admission. The guard keeps its number to erase this entry on
        // release, and queue_snapshot reads the first entry as the oldest.
        sequence = stats.next_sequence++;
        stats.enqueue_times.emplace(sequence, std::chrono::steady_clock::now());
    }
    QueuedFrame queued{.bytes = std::vector<std::uint8_t>(frame.begin(), frame.end()),
                       .guard = FrameGuard(stats_, cost, sequence),
                       .arrival = arrival};
    // A refused item is dropped here, and its guard gives the budget back.
    return !reception_->try_push(std::move(queued)).has_value();
}

bool LiveLinkControl::admit(std::span<const std::byte> frame, Instant arrival) {
    return admit(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(frame.data()),
                                               frame.size()),
                 arrival);
}

// The reason is stored before the token is cancelled, so whoever reacts to the cancellation finds
// it. A later call replaces a reason not yet taken.
void LiveLinkControl::reconnect_at_checkpoint(std::string reason) {
    {
        std::lock_guard lock(reason_mutex_);
        reconnect_reason_ = std::move(reason);
    }
    token_.cancel();
}

// Hands the reason out once; until another is stored, the next call gets nothing.
std::optional<std::string> LiveLinkControl::take_reconnect_reason() {
    std::lock_guard lock(reason_mutex_);
    return std::exchange(reconnect_reason_, std::nullopt);
}

QueueSnapshot LiveLinkControl::queue_snapshot(Instant now) const {
    std::lock_guard lock(stats_->mutex);
    const LiveQueueStats& stats = stats_->stats;
    QueueSnapshot snapshot{.bytes = stats.bytes,
                           .frames = stats.frames,
                           .peak_bytes = stats.peak_bytes,
                           .peak_frames = stats.peak_frames,
                           .overflows = stats.overflows};
    if (!stats.enqueue_times.empty()) {
        // The caller's now may be earlier than the enqueue time, so a negative age is raised to
        // zero.
        const auto age = now - stats.enqueue_times.begin()->second;
        snapshot.oldest_age_ms =
            std::chrono::duration<double, std::milli>(std::max(age, Instant::duration{0})).count();
    }
    return snapshot;
}

}  // namespace kelvanor::desk::live_telemetry
