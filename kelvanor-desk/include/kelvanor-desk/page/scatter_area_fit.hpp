#pragma once
// The fitting of a scatter widget's plot area to its aspect ratio.

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// The plot area of a scatter widget inside `bounds`: the largest rectangle of the aspect ratio,
// centred; all of `bounds` for "fill" or an empty bounds.
kui::Bounds fit_scatter_area(kui::Bounds bounds,
                             application::records::widgets::ScatterAspectRatio aspect);

}  // namespace kelvanor::desk
