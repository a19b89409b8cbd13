#include "telemetry_files/kln/flush_segments.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace kelvanor::telemetry::kln {

std::vector<std::size_t> flush_point_candidates(std::span<const std::uint8_t> stream) {
    constexpr std::array<std::uint8_t, 4> marker = {0x00, 0x00, 0xFF, 0xFF};
    std::vector<std::size_t> cuts;
    const std::uint8_t* at = stream.data();
    const std::uint8_t* const end = stream.data() + stream.size();
    while (at < end) {
        const void* found = ::memmem(at, static_cast<std::size_t>(end - at), marker.data(), 4);
        if (found == nullptr) {
            break;
        }
        const auto* next = static_cast<const std::uint8_t*>(found) + marker.size();
        if (next < end) {
            cuts.push_back(static_cast<std::size_t>(next - stream.data()));
        }
        at = static_cast<const std::uint8_t*>(found) + 1;
    }
    return cuts;
}

SegmentInflater::SegmentInflater() : ready_(inflateInit2(&stream_, -15) == Z_OK) {}

SegmentInflater::~SegmentInflater() {
    if (ready_) {
        inflateEnd(&stream_);
    }
}

std::optional<std::size_t> SegmentInflater::inflate(std::span<const std::uint8_t> in,
                                                    std::uint8_t* out, std::size_t room,
                                                    bool last) {
    if (!ready_ || in.size() > UINT_MAX || inflateReset(&stream_) != Z_OK) {
        return std::nullopt;
    }
    room = std::min<std::size_t>(room, UINT_MAX);
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(in.size());
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(room);
    // Z_BLOCK stops at every block boundary, where data_type tells the bits
    // left unused in the last byte (low six bits), whether the block just
    // decoded was the final one (64) and that the boundary was reached (128).
    constexpr int unused_bits = 63;
    constexpr int in_final_block = 64;
    constexpr int at_boundary = 128;
    while (true) {
        const int status = ::inflate(&stream_, Z_BLOCK);
        if (status == Z_STREAM_END) {
            if (!last || stream_.avail_in != 0) {
                return std::nullopt;
            }
            return room - stream_.avail_out;
        }
        if (status != Z_OK) {
            return std::nullopt;
        }
        const int state = stream_.data_type & (unused_bits | in_final_block | at_boundary);
        if (stream_.avail_in == 0 && !last) {
            if (state != at_boundary) {
                return std::nullopt;
            }
            return room - stream_.avail_out;
        }
    }
}

}  // namespace kelvanor::telemetry::kln
