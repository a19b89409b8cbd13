#pragma once
// A stint widget as the owner of its traces, for the script reload lane, the page gate and the
// staged rebuilds of every trace: its traces counted axis by axis in channel order, drawing the
// laps of the enabled outings rather than the lap selection.

#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"

namespace kelvanor::desk::widgets {

traces::ChannelOwnerHandle make_stint_channel_owner(kui::WeakEntity<StintView> stint);

}  // namespace kelvanor::desk::widgets
