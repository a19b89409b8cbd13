#pragma once
// Plot rows of telemetry pages are drawn by plot views: installing the maker lets every page build
// the plot of a plot row from its saved form.

namespace kui {
class App;
}

namespace kelvanor::desk {

// After the app's selection, cursor, lap data and settings are installed.
void install_plot_rows(kui::App& app);

}  // namespace kelvanor::desk
