#pragma once
// The fixed choices of the math channel builder's form: the operation, the axis a rate or a
// sum runs over, and where an integral starts again. The form offers every value of a choice,
// from the first through its last one below, in their order.

#include <cstdint>

namespace kelvanor::desk {

enum class BuilderOperation : std::uint8_t {
    differentiate = 0,
    integrate = 1,
    smooth = 2,
    absolute_value = 3,
    scale_offset = 4,
    add = 5,
    subtract = 6,
    multiply = 7,
    divide = 8
};

enum class BuilderAxis : std::uint8_t { time = 0, distance_traveled = 1, track_distance = 2 };

enum class IntegralScope : std::uint8_t { lap = 0, outing = 1 };

inline constexpr BuilderOperation last_builder_operation = BuilderOperation::divide;
inline constexpr BuilderAxis last_builder_axis = BuilderAxis::track_distance;
inline constexpr IntegralScope last_integral_scope = IntegralScope::outing;

}  // namespace kelvanor::desk
