/*
 * Copies pictures into tightly packed BGRA and hands the newest to the renderer through a slot
 * that holds one frame. A second reference to each delivered image is kept in a list, so its use
 * count shows when everyone else has let go. On destruction the slot is emptied and the list is
 * given a limited time to drain.
 */
#include "kelvanor-media/frame_delivery.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "kelvanor-media/media_log.hpp"

namespace kelvanor::media {

// Ids start at 1; relaxed order is enough because they need to be unique and order no other data.
std::uint64_t next_image_id() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::optional<PackedBgra> pack_bgra_frame(std::uint32_t width, std::uint32_t height,
                                          std::size_t stride, const std::uint8_t* data,
                                          std::size_t data_length) {
    constexpr auto max = std::numeric_limits<std::size_t>::max();
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (width == 0 || height == 0 || data == nullptr || stride < row) {
        return std::nullopt;
    }
    // The last row needs no padding: 2 by 3 pixels with a stride of 12 need 2 * 12 + 8 = 32 bytes,
    // not 36. The divisions test for overflow before anything is multiplied.
    const std::size_t rows_before_last = height - 1;
    if ((rows_before_last != 0 && stride > max / rows_before_last) || row > max / height) {
        return std::nullopt;
    }
    const std::size_t start_of_last = stride * rows_before_last;
    if (start_of_last > max - row || start_of_last + row > data_length) {
        return std::nullopt;
    }
    PackedBgra packed{width, height, std::vector<std::uint8_t>(row * height)};
    for (std::size_t i = 0; i < height; ++i) {
        std::memcpy(packed.pixels.data() + i * row, data + i * stride, row);
    }
    return packed;
}

FrameDelivery::FrameDelivery(std::shared_ptr<LatestFrameSlot> slot,
                             std::chrono::milliseconds release_wait)
    : slot_(std::move(slot)), release_wait_(release_wait) {
    outstanding_.reserve(4);
}

FrameDelivery::~FrameDelivery() {
    // Must come before the wait, or the frame in the slot would keep its image in use until the
    // deadline.
    slot_->store(nullptr, std::memory_order_acq_rel);
    const auto deadline = std::chrono::steady_clock::now() + release_wait_;
    while (true) {
        prune();
        if (outstanding_.empty()) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            media_logger(frame_delivery_log_target)
                ->warn("[video] {} frame(s) were not released by the renderer",
                       outstanding_.size());
            // Images still held elsewhere stay valid, as their holders share ownership.
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

void FrameDelivery::prune() {
    // A count of 1 means that this list is the last owner.
    std::erase_if(outstanding_, [](const auto& image) { return image.use_count() <= 1; });
}

void FrameDelivery::deliver(std::int64_t pts_us, BgraImage image) {
    auto shared = std::make_shared<const BgraImage>(std::move(image));
    outstanding_.push_back(shared);
    auto frame = std::make_shared<const DeliveredFrame>(DeliveredFrame{std::move(shared), pts_us});
    // Replaces a frame that was not yet taken, so a slow reader skips to the newest one.
    slot_->exchange(std::move(frame), std::memory_order_acq_rel);
}

}  // namespace kelvanor::media
