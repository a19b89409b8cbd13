/*
 * Admits frames against a byte limit and a frame limit, and gives their share back on release. The
 * totals live in a shared accounting object and change under its mutex, while the reservation
 * holds a pointer to it, its byte count and its id. An empty pointer marks a reservation that has
 * nothing to give back.
 */
#include "kelvanor-desk-model/util/live_frame_reservation.hpp"

#include <algorithm>

namespace kelvanor::desk {

std::optional<LiveFrameReservation> LiveFrameReservation::admit(
    std::shared_ptr<LiveFrameAccounting> accounting, std::uint64_t bytes, std::uint64_t byte_limit,
    std::uint64_t frame_limit) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(accounting->mutex);
        // The room left is computed by subtraction, so a huge request cannot wrap a sum. With a
        // limit of 100 and 90 reserved, 20 is refused because it exceeds 10.
        if (accounting->reserved_frames >= frame_limit ||
            bytes > byte_limit - std::min(byte_limit, accounting->reserved_bytes)) {
            ++accounting->overflow_count;
            return std::nullopt;
        }
        id = accounting->next_id++;
        accounting->reserved_bytes += bytes;
        accounting->reserved_frames += 1;
        accounting->admitted_at.emplace(id, std::chrono::steady_clock::now());
        accounting->peak_bytes = std::max(accounting->peak_bytes, accounting->reserved_bytes);
        accounting->peak_frames = std::max(accounting->peak_frames, accounting->reserved_frames);
    }
    return LiveFrameReservation(std::move(accounting), bytes, id);
}

// Moving empties the other's pointer, so the share is given back once.
LiveFrameReservation::LiveFrameReservation(LiveFrameReservation&& other) noexcept
    : accounting_(std::move(other.accounting_)), bytes_(other.bytes_), id_(other.id_) {}

LiveFrameReservation& LiveFrameReservation::operator=(LiveFrameReservation&& other) noexcept {
    if (this != &other) {
        // The share held so far must go back before its pointer and id are overwritten.
        release();
        accounting_ = std::move(other.accounting_);
        bytes_ = other.bytes_;
        id_ = other.id_;
    }
    return *this;
}

void LiveFrameReservation::release() {
    if (!accounting_)
        return;
    {
        std::lock_guard lock(accounting_->mutex);
        accounting_->reserved_bytes -= std::min(bytes_, accounting_->reserved_bytes);
        accounting_->reserved_frames -= std::min<std::uint64_t>(1, accounting_->reserved_frames);
        accounting_->admitted_at.erase(id_);
    }
    // Reset comes after the lock's scope, as it may destroy the accounting and its mutex. It also
    // makes a second release do nothing.
    accounting_.reset();
}

}  // namespace kelvanor::desk
