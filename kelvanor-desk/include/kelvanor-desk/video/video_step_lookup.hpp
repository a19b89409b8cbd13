#pragma once
// The frame steps of the video panel: step index 0..15 moves by 1..16 frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvanor::desk {

inline constexpr std::array<std::uint16_t, 16> video_steps = {1, 2,  3,  4,  5,  6,  7,  8,
                                                              9, 10, 11, 12, 13, 14, 15, 16};

// The frames of step `index`; none past the last step.
inline std::optional<std::uint16_t> video_step_lookup(std::size_t index) {
    if (index >= video_steps.size())
        return std::nullopt;
    return video_steps[index];
}

}  // namespace kelvanor::desk
