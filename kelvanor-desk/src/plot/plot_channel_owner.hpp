#pragma once
// A plot as the owner of its traces in a staged rebuild of every trace: its traces counted axis by
// axis in channel order, following the lap selection.

#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {

traces::ChannelOwnerHandle make_plot_channel_owner(kui::WeakEntity<TelemetryPlot> plot);

}  // namespace kelvanor::desk
