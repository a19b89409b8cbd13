#pragma once
// What the road's assertions read of the running program: the files panel's outings, the active
// page's plots and the app's lap selection and cursor.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "road/road_program.hpp"

namespace kelvanor::desk::testing {

std::vector<kui::Entity<LoadedOuting>> outings(RoadProgram& program);
std::vector<kui::Entity<RevisionedLap>> laps_of(RoadProgram& program,
                                                const kui::Entity<LoadedOuting>& outing);
const SelectedLaps& selection(RoadProgram& program);
const CursorState& cursor(RoadProgram& program);
std::string active_page_name(RoadProgram& program);
std::optional<kui::Entity<TelemetryPage>> active_page(RoadProgram& program);
// The page tabs in order, each with the number of rows its page holds.
std::vector<std::pair<std::string, std::size_t>> pages_and_rows(RoadProgram& program);
// What the program keeps of its workspace across a restart, as it would store it now: pages with
// their rows and widgets, outings, selected laps with the reference, cursor and settings.
application::Json kept_workspace(RoadProgram& program);
// The plots of the active page, top to bottom, and the title of each one's first axis.
std::vector<kui::Entity<TelemetryPlot>> page_plots(RoadProgram& program);
std::string plot_title(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot);
std::optional<kui::Entity<TelemetryPlot>> plot_titled(RoadProgram& program, std::string_view title);
// Every trace of the plot has a computed, non-empty series for every selected lap.
bool traces_drawn(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot);
// The x the plot shows at a window x, from the cursor's visible range and the drawing area.
double x_at(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot, float window_x);
std::pair<double, double> visible_range(RoadProgram& program);

// The widgets of the active page's widget rows, in row order.
std::vector<kui::Entity<TelemetryWidget>> page_widget_entities(RoadProgram& program);
// The view of the page's first widget drawn by a `V`; none when no widget is.
template <class V>
std::optional<kui::Entity<V>> widget_view(RoadProgram& program) {
    for (const auto& widget : page_widget_entities(program))
        if (const auto& content = widget.read(program.app()).content)
            if (auto view = content->downcast<V>())
                return view;
    return std::nullopt;
}
// The card of the widget titled `title`, as the last frame drew it.
const kui::Window::AccessNode* widget_card(RoadProgram& program, std::string_view title);

// Clicks the `index`th button of the window whose label is exactly `label`; false when there is
// none.
bool click_button(RoadProgram& program, std::string_view label, std::size_t index = 0);

// The row of the lap in the files panel's lap table, as drawn.
const kui::Window::AccessNode* lap_row(RoadProgram& program, const kui::Entity<RevisionedLap>& lap);
// Opens the unset select beside `label` in the open dialog and picks `option` from its list,
// scrolling the list with the wheel as far as needed; false when either is not found.
bool choose_in_dialog_select(RoadProgram& program, std::string_view label, std::string_view option);
// After "Create a new track" (and, with several files, the basis): the new track starts in the
// finish point dialog while the files are imported. The road leaves the dialog and installs the
// track drawn along the basis outing's own path (the outing named `basis_file_name`) as a saved
// track would be installed; these roads' files are too short for the complete lap the track
// editor starts from. False when the dialog does not show or the basis is not imported.
bool leave_finish_point_for_path_track(RoadProgram& program, std::string_view basis_file_name);
// Opens the file from the command line, answers "Create a new track" and leaves the finish point
// dialog, so that the outing is imported as it is, without a track; false when a step does not
// show or the outing does not arrive.
bool open_without_track(RoadProgram& program, const std::filesystem::path& file);
// Loads the VBO of a real logger from the command line (or a copy of it elsewhere), makes its
// track from its own finish line, takes its channels as the logger named them and waits for its
// two laps (the out lap to the finish line and the in lap after it).
kui::Entity<LoadedOuting> load_vbo_with_its_track(
    RoadProgram& program,
    const std::filesystem::path& vbo = testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo"));

// The Settings as the application menu's "Settings…" opens them; false when they do not show.
bool open_settings_from_menu(RoadProgram& program);
// Closes every dialog with Escape, the top one first; false when one stays.
bool close_dialogs_by_escape(RoadProgram& program);
// Signs in to Orsolt Cloud from the Settings' account row: the sign-in opens over the Settings
// and goes once `user` is signed in, when the row offers "Sign out"; the Settings close again.
// False when a step does not show.
bool sign_in_from_settings(RoadProgram& program, std::string_view user);
// Signs out from the Settings' account row, which then offers "Sign in"; the Settings close again.
bool sign_out_from_settings(RoadProgram& program);
// Clicks the text painted last of those that read `wanted`: a list or submenu opened over the
// page lies above everything else. False when no text reads so.
bool click_text_on_top(RoadProgram& program, std::string_view wanted);
// Opens the page's "Add Row" menu, which shows while the pointer is near the page's foot.
bool open_page_add_row(RoadProgram& program);
// Opens the channel picker of the open add dialog, types the channel's name and takes the first
// row with Enter.
bool type_dialog_channel(RoadProgram& program, std::string_view channel);
// Presses the open add dialog's "Add" button.
bool press_dialog_add(RoadProgram& program);
// Adds a plot row drawing `channel` (a math channel of the library too, by its name) through the
// page's "Add Row" menu and its "Add Plot" dialog, as a person does.
bool add_plot_row_of(RoadProgram& program, std::string_view channel);

}  // namespace kelvanor::desk::testing
