#pragma once
// Adding and removing the Y axes of a saved scatter widget: one to four axes, each with its own
// channel. A widget still in the older single-Y-channel form is first written in the current
// form, so that its one axis keeps its channel and range.

#include <cstddef>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t scatter_y_axis_limit = 4;

// Appends an axis with the default settings and no channel; false (nothing changed) at four.
bool add_scatter_y_axis(application::records::widgets::SavedScatterWidget& widget);

// Removes axis `index`; false (nothing changed) for the last axis or an index past the axes.
bool remove_scatter_y_axis(application::records::widgets::SavedScatterWidget& widget,
                           std::size_t index);

}  // namespace kelvanor::desk
