#pragma once
// The ranges a scatter's point styling is held in: what its settings accept and what it draws.

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk::widgets {

inline constexpr float default_point_radius = 1.5F;  // design pixels
inline constexpr float default_point_opacity = 1.0F;
inline constexpr float default_current_radius = 3.0F;  // design pixels

// The saved widget with its point opacity clamped to [0.02, 1], point radius to [0.5, 3.25] and
// the cursor marker's radius to [1.5, 6.5]; a value that is no number takes the default.
application::records::widgets::SavedScatterWidget with_point_styling_in_range(
    application::records::widgets::SavedScatterWidget saved);

}  // namespace kelvanor::desk::widgets
