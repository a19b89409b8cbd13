#pragma once
// The view of one plot axis as the settings targets know it. A plot gives each of its axes one
// when it registers its targets; the view moves with the axis (an axis taken out of its plot and
// kept for undo keeps its view) and dies with it. It links the plot it was last placed in, and
// the identity the axis holds is read from that plot, so a lookup tells an axis whose identity
// changed from one that is gone and from one taken out of its plot.

#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

class TelemetryPlot;

struct PlotAxisView {
    kui::WeakEntity<TelemetryPlot> plot;
};

}  // namespace kelvanor::desk
