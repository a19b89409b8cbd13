#pragma once
// A live plot taking a changed saved form of itself in place, so that undo, redo and the view
// settings panel keep its view (canvas, pointer and values pane) and the computed laps of every
// trace they did not change.

#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {

// Gives the plot the axes and traces of `saved`: an axis takes its saved settings, a trace whose
// saved form is unchanged moves over with its lap caches, any other is built new, and traces
// left out are dropped. False, and nothing changed, when the plot cannot take the form in place
// (another plot's identity, other drawn laps or lap colouring): the caller builds the plot anew.
bool take_saved_form(TelemetryPlot& plot, const PersistedTelemetryPlot& saved, kui::App& app);

// A new plot of `saved`, for a plot that cannot take it in place: each of its traces that `old`
// draws with an unchanged saved form keeps the data `old` has loaded for it instead of loading it
// again; the others are built new. `old` is left without traces.
kui::Entity<TelemetryPlot> rebuild_plot(const kui::Entity<TelemetryPlot>& old,
                                        const PersistedTelemetryPlot& saved, kui::App& app);

}  // namespace kelvanor::desk
