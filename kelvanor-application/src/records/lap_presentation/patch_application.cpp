/*
 * Applies a presentation patch to a copy of the current state and returns either the complete new
 * state or an error, so a refused field discards the whole change.
 */
#include "kelvanor-application/records/lap_presentation/patch_application.hpp"

#include <cmath>

namespace kelvanor::application::records::lap_presentation {
namespace {

ApplicationError refused(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

}  // namespace

std::expected<State, ApplicationError> apply_patch(const State& current, const Patch& patch,
                                                   std::uint64_t color_count) {
    // The test is for presence, not for difference: a patch that repeats the current values is
    // accepted and returns an equal state.
    if (!patch.color_index && !patch.time_offset_seconds && !patch.distance_offset_meters) {
        return std::unexpected(refused("Provide a color or an offset to change."));
    }
    State next = current;
    if (patch.color_index) {
        // Valid indices run from 0 to `color_count` - 1. With 8 colours 7 is accepted and 8
        // refused, and with a count of 0 no index is accepted.
        if (*patch.color_index >= color_count) {
            return std::unexpected(
                refused("Choose a color_index from selection.inspect's color_count."));
        }
        next.color_index = *patch.color_index;
    }
    if (patch.time_offset_seconds) {
        // Refuses NaN and both infinities; negative offsets and zero pass.
        if (!std::isfinite(*patch.time_offset_seconds)) {
            return std::unexpected(refused("Time offsets must be finite seconds."));
        }
        next.time_offset_seconds = *patch.time_offset_seconds;
    }
    if (patch.distance_offset_meters) {
        if (!std::isfinite(*patch.distance_offset_meters)) {
            return std::unexpected(refused("Distance offsets must be finite meters."));
        }
        next.distance_offset_meters = *patch.distance_offset_meters;
    }
    return next;
}

}  // namespace kelvanor::application::records::lap_presentation
