/*
 * Reads the state of a running desk program and drives its window as a user would, so that road
 * tests can act and then check the result. The readers start from the program's app and go through
 * globals, the files panel or the root view, and give an empty value where there is no panel, root
 * or page. The drivers send clicks, keys and text, then settle until the window or the model shows
 * the effect, because dialogs and imports finish some frames later. Longer steps chain the shorter
 * ones with short-circuit tests, so their order follows the dialogs on screen and the first
 * failure ends the chain with false.
 */
#include "road/road_views.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "support/track_from_outing.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::testing {

// Without a files panel the list is empty rather than an error, so waiting predicates can call
// this at any stage of loading.
std::vector<kui::Entity<LoadedOuting>> outings(RoadProgram& program) {
    auto panel = files_panel(program.app());
    return panel ? panel->read(program.app()).outings : std::vector<kui::Entity<LoadedOuting>>{};
}

std::vector<kui::Entity<RevisionedLap>> laps_of(RoadProgram& program,
                                                const kui::Entity<LoadedOuting>& outing) {
    return outing.read(program.app()).laps;
}

// Hands out a reference, not a copy: take the values to compare before driving the program
// further.
const SelectedLaps& selection(RoadProgram& program) {
    return program.app().global<SelectedLapsEntity>().entity.read(program.app());
}

const CursorState& cursor(RoadProgram& program) {
    return program.app().global<CursorEntity>().entity.read(program.app());
}

// Empty in three cases: the window has no root, no page is active, or the active page is not a
// TelemetryPage.
std::optional<kui::Entity<TelemetryPage>> active_page(RoadProgram& program) {
    auto root = root::root_of_window(program.main_handle(), program.app());
    if (!root)
        return std::nullopt;
    const root::Root& view = root->read(program.app());
    // This check must precede the lookup below, which uses the active page as an index into the
    // list.
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].view.downcast<TelemetryPage>();
}

std::string active_page_name(RoadProgram& program) {
    auto page = active_page(program);
    return page ? page->read(program.app()).name : std::string();
}

// Pairs each telemetry page's name with its row count, in the root's order. Other kinds of page
// are left out, so a position here may differ from the position in the root's own list.
std::vector<std::pair<std::string, std::size_t>> pages_and_rows(RoadProgram& program) {
    std::vector<std::pair<std::string, std::size_t>> pages;
    auto root = root::root_of_window(program.main_handle(), program.app());
    if (!root)
        return pages;
    for (const root::PageEntry& entry : root->read(program.app()).pages())
        if (auto page = entry.view.downcast<TelemetryPage>())
            pages.emplace_back(page->read(program.app()).name,
                               page->read(program.app()).rows.size());
    return pages;
}

application::Json kept_workspace(RoadProgram& program) {
    return capture_workspace_document(program.app());
}

// Covers the active page only, from top row to bottom. A plot row whose view is not a
// TelemetryPlot is skipped.
std::vector<kui::Entity<TelemetryPlot>> page_plots(RoadProgram& program) {
    std::vector<kui::Entity<TelemetryPlot>> plots;
    auto page = active_page(program);
    if (!page)
        return plots;
    for (const PageRow& row : page->read(program.app()).rows)
        if (row.kind == RowKind::Plot)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                plots.push_back(*plot);
    return plots;
}

// Flattens the widget rows into one list, by row and then by place within the row, so the row
// borders are lost to the caller.
std::vector<kui::Entity<TelemetryWidget>> page_widget_entities(RoadProgram& program) {
    std::vector<kui::Entity<TelemetryWidget>> out;
    auto page = active_page(program);
    if (!page)
        return out;
    for (const PageRow& row : page->read(program.app()).rows)
        if (row.kind == RowKind::Widgets && row.widgets)
            for (const auto& widget : row.widgets->read(program.app()).widgets)
                out.push_back(widget);
    return out;
}

// The query gives no label, so the full comparison in the loop picks the card; the first match
// wins.
const kui::Window::AccessNode* widget_card(RoadProgram& program, std::string_view title) {
    for (const auto* node : program.nodes(kui::AccessRole::none, ""))
        if (node->info.label.view() == title)
            return node;
    return nullptr;
}

// A plot goes by the name of its first axis alone: one with axes "Speed" and "RPM" is titled
// "Speed". A plot without axes has an empty title.
std::string plot_title(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot) {
    const auto& axes = plot.read(program.app()).axes();
    return axes.empty() ? std::string() : axes.front().axis.settings().name;
}

// When two plots share a title, the upper one on the page is returned.
std::optional<kui::Entity<TelemetryPlot>> plot_titled(RoadProgram& program,
                                                      std::string_view title) {
    for (const auto& plot : page_plots(program))
        if (plot_title(program, plot) == title)
            return plot;
    return std::nullopt;
}

// True when each trace of the plot has points for each selected lap: with 2 traces and 3 laps, 6
// series must be filled.
bool traces_drawn(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot) {
    const auto& laps = selection(program).entries;
    // Without this flag, a plot with no traces, or an empty selection, would pass without a single
    // series having been looked at.
    bool any = false;
    for (const PlotAxisTraces& axis : plot.read(program.app()).axes()) {
        for (const traces::ChannelTrace& trace : axis.traces) {
            for (const SelectedLapEntry& entry : laps) {
                auto& readable = const_cast<traces::ChannelTrace&>(trace);
                const traces::LapSeries* series =
                    readable.lap_series(traces::TraceLap{.identity = entry.lap.id()});
                // A series that does not exist and one without points count alike, and a single
                // gap settles the answer.
                if (!series || series->points().empty())
                    return false;
                any = true;
            }
        }
    }
    return any;
}

// Prefers the range set in the cursor state, then the cursor's extent, then 0 to 1, so x_at has a
// range to map onto even before data is loaded.
std::pair<double, double> visible_range(RoadProgram& program) {
    const CursorState& state = cursor(program);
    const auto range = state.visible ? state.visible : cursor_extent(state, program.app());
    return range.value_or(std::pair{0.0, 1.0});
}

// Maps a window pixel linearly onto the visible range. With an area from 100 and 800 wide, a range
// of 20 to 60 and window_x 300, the result is 20 + 200 / 800 * 40 = 30. Nothing is clamped: a
// pixel left of the area gives a value below the start.
double x_at(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot, float window_x) {
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot.read(program.app()));
    const auto [start, end] = visible_range(program);
    return start + (window_x - area.left()) / area.size.width * (end - start);
}

// The index counts from 0 among buttons whose whole label matches, so "Add Row" is not counted as
// "Add". An index past the last match gives false without a click.
bool click_button(RoadProgram& program, std::string_view label, std::size_t index) {
    std::vector<const kui::Window::AccessNode*> found;
    for (const auto* node : program.nodes(kui::AccessRole::button, label))
        if (node->info.label.view() == label)
            found.push_back(node);
    return index < found.size() && program.click_node(found[index]);
}

// Finds the row by the lap's id, not its place in the list. The full comparison keeps "lap 12"
// from being taken for "lap 1".
const kui::Window::AccessNode* lap_row(RoadProgram& program,
                                       const kui::Entity<RevisionedLap>& lap) {
    const auto rows = program.nodes(kui::AccessRole::list_item, "lap " + std::to_string(lap.id()));
    for (const auto* row : rows)
        if (row->info.label.view() == "lap " + std::to_string(lap.id()))
            return row;
    return nullptr;
}

namespace {

// A point 4 pixels into the text, halfway down its line, cut to whole pixels: origin (10.7, 20)
// with line height 15 gives (14, 27).
QPoint centre_left(const kui::TextPrimitive& text) {
    return QPoint(static_cast<int>(text.origin.x + 4),
                  static_cast<int>(text.origin.y + text.line_height / 2));
}

// The dialog's `label` and the unset channel select on its line, as drawn now. The same text
// may stand elsewhere in the window (a plot's axis of that name): only the one with a select
// beside it counts.
struct LabelledSelect {
    // Kept so that the line can be found again once the select shows something other than its
    // placeholder.
    kui::Point label;
    QPoint select;
};

// Recognises the select by its placeholder text, so one that already has a value is not found.
std::optional<LabelledSelect> unset_select_beside(RoadProgram& program, std::string_view label) {
    const auto texts = program.window().scene().all<kui::TextPrimitive>();
    for (const kui::TextPrimitive* name : texts) {
        if (name->line.text() != label)
            continue;
        // Texts share a line when their tops differ by less than 6: 200 and 205 match, 200 and 206
        // do not.
        for (const kui::TextPrimitive* select : texts)
            if (select->line.text() == "Select a channel" &&
                std::abs(select->origin.y - name->origin.y) < 6 &&
                select->origin.x > name->origin.x)
                return LabelledSelect{name->origin, centre_left(*select)};
    }
    return std::nullopt;
}

// The text the select beside the label at `label` shows now: its value, or the row highlighted
// in its list. It is the nearest text to the right of the label on its line.
std::string select_text_beside(RoadProgram& program, kui::Point label) {
    // The scene must catch up with the last key press before its texts are read.
    program.settle();
    const kui::TextPrimitive* nearest = nullptr;
    // The offset of 40 passes over the label itself and texts close to it: for a label at 100, a
    // text at 140 is ignored and one at 141 can count.
    for (const kui::TextPrimitive* shown : program.window().scene().all<kui::TextPrimitive>())
        if (std::abs(shown->origin.y - label.y) < 6 && shown->origin.x > label.x + 40 &&
            (!nearest || shown->origin.x < nearest->origin.x))
            nearest = shown;
    return nearest ? std::string(nearest->line.text()) : std::string();
}

}  // namespace

namespace {

// Opens the unset select and steps down its list until the wanted option shows, matched by its
// full text.
bool choose_once(RoadProgram& program, std::string_view label, std::string_view option) {
    const auto select = unset_select_beside(program, label);
    if (!select)
        return false;
    program.click(select->select);
    // The field shows the row that the arrow keys highlight; Enter takes it.
    constexpr int most_rows = 80;
    // The key comes before the comparison, so the text shown at opening is not tested by itself.
    // The bound ends the search for an option that is not in the list.
    for (int row = 0; row < most_rows; ++row) {
        program.key(Qt::Key_Down);
        if (select_text_beside(program, select->label) == option) {
            program.key(Qt::Key_Return);
            return true;
        }
    }
    // Leaves the list without taking a row, since a second attempt must find the select still
    // unset.
    program.key(Qt::Key_Escape);
    return false;
}

}  // namespace

bool choose_in_dialog_select(RoadProgram& program, std::string_view label,
                             std::string_view option) {
    program.settle();
    // A dialog takes the focus a frame after it opens, which may close a list opened at once.
    return choose_once(program, label, option) || choose_once(program, label, option);
}

namespace {

// Picks the logger's own names for the pedals, steering and gear in the open Configure Channels
// dialog and saves it.
void configure_vbo_channels(RoadProgram& program) {
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // braced entries after it convert to that type.
    for (const auto& [role, column] : {std::pair{"Throttle", "Throttle_Pedal"},
                                       {"Brake", "Brake_Pressure_Front"},
                                       {"Steering Angle", "Steering_Angle"},
                                       {"Gear", "Gear"}}) {
        EXPECT_TRUE(choose_in_dialog_select(program, role, column)) << role << ": " << column;
    }
    program.screenshot("2_vbo_channels_chosen");
    EXPECT_TRUE(program.click_text("Save"));
}

}  // namespace

// Dismisses the finish point dialog and sets a track computed from the named outing's own
// telemetry. The name is compared with the file name alone, without its folder.
bool leave_finish_point_for_path_track(RoadProgram& program, std::string_view basis_file_name) {
    if (!program.settle_until([&] { return program.shows_text("Choose Finish Point"); }))
        return false;
    program.key(Qt::Key_Escape);
    std::optional<kui::Entity<LoadedOuting>> basis;
    // The predicate runs repeatedly and also fills in basis, but looks for the outing only after
    // the dialog has gone.
    const bool imported = program.settle_until([&] {
        if (program.shows_text("Choose Finish Point"))
            return false;
        for (const auto& outing : outings(program))
            if (outing.read(program.app()).path.filename() == basis_file_name)
                basis = outing;
        return basis.has_value();
    });
    // The order matters: basis holds an outing only when imported is true.
    if (!imported || !basis->read(program.app()).telemetry)
        return false;
    const LoadedOuting& state = basis->read(program.app());
    auto track = track_from_outing(*state.telemetry, state.path.stem().string());
    if (!track)
        return false;
    track_state::set_track(CurrentTrack{.track = std::move(track)}, false, false, program.app());
    program.app().refresh_windows();
    // The outings imported without a track follow it: their laps are detected again.
    return program.settle_until([&] {
        // Read afresh on each pass, so the outings are measured against the current track. With
        // generation 3, an outing still marked 2 keeps the wait going.
        const std::uint64_t generation = program.app().global<GlobalTrack>().generation;
        const auto listed = outings(program);
        return std::ranges::all_of(listed, [&](const kui::Entity<LoadedOuting>& outing) {
            return outing.read(program.app()).laps_track_generation == generation;
        });
    });
}

// Answers the track question by asking for a new one, then escapes from its finish point dialog.
bool open_without_track(RoadProgram& program, const std::filesystem::path& file) {
    program.launch_with({file});
    // The worker reads the file first; the track question follows its answer.
    if (!program.settle_until([&] { return program.shows_text("Create a new track"); }) ||
        !program.click_text("Create a new track") ||
        !program.settle_until([&] { return program.shows_text("Choose Finish Point"); }))
        return false;
    program.key(Qt::Key_Escape);
    // Waits for exactly one outing, so this suits a program that has nothing else loaded.
    return program.settle_until([&] { return outings(program).size() == 1; });
}

// Goes through the channel, track and finish point dialogs in turn. A failed expectation is
// recorded without ending the function, so later steps still run.
kui::Entity<LoadedOuting> load_vbo_with_its_track(RoadProgram& program,
                                                  const std::filesystem::path& vbo) {
    program.launch_with({vbo});
    // The logger's own column names need no mapping: the dialog offers them as they are.
    EXPECT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
    program.screenshot("2_vbo_configure_channels");
    configure_vbo_channels(program);
    EXPECT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }))
        << "the configured VBO waits for a track";
    EXPECT_TRUE(program.click_text("Create a new track"));
    EXPECT_TRUE(leave_finish_point_for_path_track(program, vbo.filename().string()));
    // Emptiness is tested first because back() needs an element. The laps may come later than the
    // outing, as they are detected against the new track.
    EXPECT_TRUE(program.settle_until([&] {
        return !outings(program).empty() && laps_of(program, outings(program).back()).size() >= 2;
    })) << "the VBO's outing with two regular laps";
    return outings(program).back();
}

namespace {

std::size_t dialogs_open(RoadProgram& program) {
    return orsolt::ui::Root::read(program.window(), program.app()).dialog_count();
}

// Only looks, unlike click_button, so a waiting predicate can repeat it without side effects.
bool button_shown(RoadProgram& program, std::string_view label) {
    for (const auto* node : program.nodes(kui::AccessRole::button, label))
        if (node->info.label.view() == label)
            return true;
    return false;
}

}  // namespace

// Sends the menu's action directly to the window; the text "Account" is the sign that the settings
// are open.
bool open_settings_from_menu(RoadProgram& program) {
    if (!program.window().dispatch_action(actions::OpenSettings{}))
        return false;
    return program.settle_until([&] { return program.shows_text("Account"); });
}

// Closes one dialog per key press and waits for the count to drop before the next, as in 2, 1, 0.
// With no dialog open it sends nothing and returns true.
bool close_dialogs_by_escape(RoadProgram& program) {
    for (std::size_t left = dialogs_open(program); left > 0; left = dialogs_open(program)) {
        program.key(Qt::Key_Escape);
        if (!program.settle_until([&] { return dialogs_open(program) < left; }))
            return false;
    }
    return true;
}

// The click sits inside a waiting predicate: it is tried until the button exists and accepts it,
// and the first success ends the wait.
bool sign_in_from_settings(RoadProgram& program, std::string_view user) {
    return open_settings_from_menu(program) && program.settle_until([&] {
        return click_button(program, "Sign in");
    }) && program.settle_until([&] {
        // Signing in is complete when the settings dialog stands alone again, the account carries
        // the expected name and the button has changed. The account is tested before its user is
        // read.
        const auto& account = program.app().read(*orsolt_cloud_entity(program.app())).account;
        return dialogs_open(program) == 1 && account && account->user.display_name == user &&
               button_shown(program, "Sign out");
    }) && close_dialogs_by_escape(program);
}

// The return of the "Sign in" button marks the end of signing out; only then are the dialogs
// closed.
bool sign_out_from_settings(RoadProgram& program) {
    return open_settings_from_menu(program) &&
           program.settle_until([&] { return click_button(program, "Sign out"); }) &&
           program.settle_until([&] { return button_shown(program, "Sign in"); }) &&
           close_dialogs_by_escape(program);
}

// Takes the last match in the scene's order as the one on top, so a dialog's text wins over the
// same text on the page beneath. True means that the click was sent, not that something reacted.
bool click_text_on_top(RoadProgram& program, std::string_view wanted) {
    program.settle();
    const kui::TextPrimitive* last = nullptr;
    for (const kui::TextPrimitive* text : program.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == wanted)
            last = text;
    if (last == nullptr)
        return false;
    program.click(centre_left(*last));
    return true;
}

bool open_page_add_row(RoadProgram& program) {
    std::vector<const kui::Window::AccessNode*> add_row;
    // Moves the pointer up from 890 to 110 in steps of 10 until the button is listed. The loop
    // stops there, so the pointer still rests at that height when the click is sent.
    for (int y = 890; y > 100 && add_row.empty(); y -= 10) {
        program.move(QPoint(700, y));
        add_row = program.nodes(kui::AccessRole::button, "Add Row");
    }
    return !add_row.empty() && program.click_node(add_row.front());
}

// Needs an open dialog whose channel select is unset. True means that the text and Enter were
// sent; the choice itself is not checked here.
bool type_dialog_channel(RoadProgram& program, std::string_view channel) {
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    if (!click_text_on_top(program, "Select a channel"))
        return false;
    program.type(channel);
    // Gives the list time to follow the typed text before Enter takes a row.
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    program.key(Qt::Key_Return);
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    return true;
}

// The full comparison keeps the page's "Add Row" button from being pressed instead.
bool press_dialog_add(RoadProgram& program) {
    for (const auto* node : program.nodes(kui::AccessRole::button, "Add"))
        if (node->info.label.view() == "Add")
            return program.click_node(node);
    return false;
}

// Each step needs the one before it: the menu, its entry, the dialog, the channel, then the
// button. The dialog's disappearance is what confirms that the row was accepted.
bool add_plot_row_of(RoadProgram& program, std::string_view channel) {
    return open_page_add_row(program) && click_text_on_top(program, "Plot row") &&
           program.settle_until([&] { return program.shows_text("Add Plot"); }) &&
           type_dialog_channel(program, channel) && press_dialog_add(program) &&
           program.settle_until([&] { return !program.shows_text("Add Plot"); });
}

}  // namespace kelvanor::desk::testing
