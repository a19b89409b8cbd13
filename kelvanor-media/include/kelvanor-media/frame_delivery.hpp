#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::media {

// One still picture for the UI: 8-bit BGRA, rows packed without padding, with
// an id from a process-wide counter so the renderer can cache and release it.
struct BgraImage {
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

std::uint64_t next_image_id();

struct PackedBgra {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Copies the top-left width x height pixels of a strided BGRA picture into a
// packed buffer; nothing when the sizes are empty, the stride is shorter than
// a row, or the data is too short for the rows asked for.
std::optional<PackedBgra> pack_bgra_frame(std::uint32_t width, std::uint32_t height,
                                          std::size_t stride, const std::uint8_t* data,
                                          std::size_t data_length);

struct DeliveredFrame {
    std::shared_ptr<const BgraImage> image;
    std::int64_t pts_us = 0;
};

// Written by the worker only, read by the UI when it draws; an atomic swap
// and load, so neither side ever waits on a mutex for the other.
using LatestFrameSlot = std::atomic<std::shared_ptr<const DeliveredFrame>>;

// The worker's side of the hand-over: publishes the newest picture into the
// slot and remembers every picture published until nobody else holds it, so
// it can tell when the renderer stops releasing them.
class FrameDelivery {
  public:
    explicit FrameDelivery(std::shared_ptr<LatestFrameSlot> slot,
                           std::chrono::milliseconds release_wait = std::chrono::seconds(30));
    FrameDelivery(const FrameDelivery&) = delete;
    FrameDelivery& operator=(const FrameDelivery&) = delete;
    // Empties the slot and waits (up to the release wait) for the renderer to
    // let go of the pictures it still holds.
    ~FrameDelivery();

    void prune();
    std::size_t outstanding_count() const { return outstanding_.size(); }
    void deliver(std::int64_t pts_us, BgraImage image);

  private:
    std::vector<std::shared_ptr<const BgraImage>> outstanding_;
    std::shared_ptr<LatestFrameSlot> slot_;
    std::chrono::milliseconds release_wait_;
};

}  // namespace kelvanor::media
