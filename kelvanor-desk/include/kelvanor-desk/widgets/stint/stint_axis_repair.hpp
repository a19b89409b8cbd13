#pragma once
// The repair each saved axis of a stint widget goes through when the widget is built from its
// saved form, so that an axis saved out of range never fails the load and every later checked
// edit of the widget starts from an axis that passes the axis checks.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

// In order: a step that is not a positive finite number becomes automatic; reference lines that
// fail their check are dropped and only the first 16 of the rest kept; an axis that then fails
// the axis checks gets automatic limits (a limit that is not finite becoming 0 or 1); one that
// still fails becomes the default axis under its old label without control characters, cut to
// 64 characters.
application::records::plot::AxisSettings repaired_stint_axis(
    application::records::plot::AxisSettings axis);

// The saved stint with every axis repaired.
application::records::widgets::PersistedStintWidget restored_stint(
    application::records::widgets::PersistedStintWidget saved);

}  // namespace kelvanor::desk
