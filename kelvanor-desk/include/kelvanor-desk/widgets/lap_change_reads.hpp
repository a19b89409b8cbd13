#pragma once
// Whether a lap's changed data reaches what a widget reads of the laps beside its traces: the
// lap paths and lap rows it draws from the lap data itself.

#include "kelvanor-desk-model/traces/trace_environment.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

// The changed lap is one of the selected laps.
bool selection_holds_lap(const kui::App& app, const traces::LapChange& change);
// The changed lap belongs to an outing the files panel lists as enabled, whose laps (and their
// optimal laps) the all-lap widgets list.
bool panel_lists_lap(const kui::App& app, const traces::LapChange& change);

}  // namespace kelvanor::desk::widgets
