#pragma once
// The whole-degree turn (-89..90) that lays an outline out widest: the largest ratio of its
// horizontal to its vertical extent once turned clockwise on screen by that angle; of nearly
// equal ratios (within a relative 1e-9) the angle of smaller size. None without a point of
// finite coordinates or when the outline has no extent at all.

#include <optional>
#include <span>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

std::optional<int> long_axis_angle(std::span<const telemetry::LocalPoint> points);

// Degrees brought into (-180, 180] as they are; not finite: 0.
double half_circle_rotation(double degrees);

// Degrees brought into (-180, 180] after rounding to a whole degree; not finite: 0.
double whole_rotation(double degrees);

// The rotation slider's place for a rotation: whole degrees in 0..359; not finite: 0.
float rotation_slider_value(double degrees);

}  // namespace kelvanor::desk
