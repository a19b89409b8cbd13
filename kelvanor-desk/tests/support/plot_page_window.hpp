#pragma once
// A headless window drawing one telemetry page with the program's own plot views, over the
// app-wide state those plots follow (lap selection, cursor, lap data, settings, track).

#include <chrono>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk::testing {

// Installs the kit and the app-wide state plots read.
void install_plot_state(kui::App& app);

// Prepares the laps' track, loads them as one outing and selects them in order. The selection
// holds the laps only while the caller keeps the outing.
kui::Entity<LoadedOuting> select_recorded_laps(kui::App& app,
                                               const std::vector<telemetry::LapPtr>& laps);

// Draws frames until no trace of the page's plots computes any more (or about five seconds).
void draw_until_traces_settle(kui::TestApp& test_app, kui::WindowHandle handle,
                              const kui::Entity<TelemetryPage>& page);

// Opens a window of `size` whose root view draws `page`, `left_px` in from the window's left
// edge (as when a panel stands beside the pages).
kui::WindowHandle open_plot_page_window(kui::App& app, const kui::Entity<TelemetryPage>& page,
                                        kui::Size size, float left_px = 0);

}  // namespace kelvanor::desk::testing
