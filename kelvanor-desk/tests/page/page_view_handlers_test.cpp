// How the plots and the widgets of a page follow the state they show: a change redraws exactly
// the views that show it, views released while their work runs stay released, and with nothing
// changing no handler runs and the page draws nothing.

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "support/plot_page_window.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/handler_calls.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// Opens a window on the built-in telemetry page with two recorded laps selected. The plot state is
// installed first, then the laps are selected, then the page is built and shown, so the page finds
// its laps from the first frame on. With `settle` false the constructor does not wait for the
// traces, which leaves their work still to be done.
struct NewWorkspacePage {
    explicit NewWorkspacePage(bool settle = true)
        : run(traces::test::amg_laps()), app(test_app.app()) {
        testing::install_plot_state(app);
        // at() throws when the recording gave fewer than two laps, which is why each test checks
        // the count and skips before it builds this fixture.
        outing = testing::select_recorded_laps(app, {run.laps.at(0), run.laps.at(1)});
        page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        if (settle)
            testing::draw_until_traces_settle(test_app, handle, *page);
    }
    // Gives the plots in row order. A row whose view is no TelemetryPlot, such as the widget row,
    // is passed over, so an index here is not always the row's index.
    std::vector<kui::Entity<TelemetryPlot>> plots() {
        std::vector<kui::Entity<TelemetryPlot>> out;
        for (const auto& row : page->read(app).rows)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                out.push_back(*plot);
        return out;
    }
    // The views of the page's widgets, with a subscription that counts each one's redraws.
    std::vector<kui::Subscription> watch_widgets(std::vector<int>& redraws) {
        std::vector<kui::Subscription> watching;
        // The callback keeps the vector and an index, not a reference to the element, because
        // later push_backs may move the elements. The caller's vector must therefore outlive the
        // subscriptions.
        const auto count = [&redraws](std::size_t i) {
            return [&redraws, i](const auto&, kui::App&) { ++redraws[i]; };
        };
        for (const auto& row : page->read(app).rows) {
            if (!row.widgets)
                continue;
            for (const auto& widget : row.widgets->read(app).widgets) {
                const auto& content = widget.read(app).content;
                if (!content)
                    continue;
                // The counter is added before the kind of view is known and taken off again if it
                // is neither a map nor a scatter, so that counters and subscriptions stay paired
                // by index.
                redraws.push_back(0);
                if (auto map = content->downcast<widgets::TrackMapView>())
                    watching.push_back(app.observe(*map, count(redraws.size() - 1)));
                else if (auto scatter = content->downcast<widgets::ScatterView>())
                    watching.push_back(app.observe(*scatter, count(redraws.size() - 1)));
                else
                    redraws.pop_back();
            }
        }
        return watching;
    }
    // Lets time pass in half seconds, drawing what the window asks for as the platform would.
    void idle_for(std::chrono::milliseconds span) {
        // A span of 5s is ten steps. A frame is drawn only when the window asks for one; drawing
        // regardless would raise the frame count and hide whether the page is idle.
        for (auto passed = 0ms; passed < span; passed += 500ms) {
            test_app.advance_clock(500ms);
            if (test_app.window(handle).needs_draw())
                test_app.draw(handle);
        }
    }

    // Members are destroyed in reverse order, so the page and the outing let go of their entities
    // while the app still exists. `app` refers into `test_app` and has to follow it.
    traces::test::RealLaps run;
    kui::TestApp test_app;
    kui::App& app;
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle{};
};

TEST(PagePlotHandlers, AnIdlePageOfSevenPlotsRunsNoHandlerAndDrawsNoFrame) {
    if (traces::test::amg_laps().laps.size() < 2)
        GTEST_SKIP() << "amg.ibt gave no two laps";
    NewWorkspacePage f;
    ASSERT_EQ(f.plots().size(), 7U);  // and one widget row
    f.idle_for(1s);                   // follow-up work of the first frames ends
    // Both counters are running totals, so the test compares the values before and after the five
    // idle seconds instead of expecting zero.
    const std::uint64_t handlers = kui::handler_calls();
    const std::uint64_t frames = f.test_app.window(f.handle).frame_count();
    f.idle_for(5s);
    EXPECT_EQ(kui::handler_calls() - handlers, 0U);
    EXPECT_EQ(f.test_app.window(f.handle).frame_count() - frames, 0U);
}

TEST(PagePlotHandlers, AChangeRedrawsThePlotsThatShowItAndNoOthers) {
    if (traces::test::amg_laps().laps.size() < 2)
        GTEST_SKIP() << "amg.ibt gave no two laps";
    NewWorkspacePage f;
    const auto plots = f.plots();
    ASSERT_EQ(plots.size(), 7U);
    // Sized in full before any callback is registered, and declared before `watching`, so the
    // counters outlive the subscriptions that write to them. A count goes up when a plot's entity
    // notifies its observers, not when a frame is drawn.
    std::vector<int> redraws(plots.size(), 0);
    std::vector<kui::Subscription> watching;
    for (std::size_t i = 0; i < plots.size(); ++i)
        watching.push_back(f.app.observe(plots[i], [&redraws, i](const kui::Entity<TelemetryPlot>&,
                                                                 kui::App&) { ++redraws[i]; }));
    // An entity that nothing on the page has read, used to show that a notification from elsewhere
    // reaches no plot.
    auto unrelated = f.app.new_entity_with(int{0});
    const auto& selection = f.app.global<SelectedLapsEntity>().entity;
    const auto& cursor = f.app.global<CursorEntity>().entity;
    const kui::EntityId second_lap = f.outing->read(f.app).laps.at(1).id();
    struct Case {
        const char* change;
        std::function<void()> make;
        bool plots_redraw;
    };
    // The order matters, since all cases act on one page: the second lap is highlighted while it
    // is still selected and leaves the selection only afterwards.
    const Case cases[] = {
        {"the cursor moves",
         [&] {
             f.app.update(cursor,
                          [](CursorState& c, CursorContext& cx) { set_value(c, cx, 120.0, 0); });
         },
         true},
        {"another lap is highlighted",
         [&] {
             f.app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 highlight_lap(s, cx, second_lap);
             });
         },
         true},
        {"a lap leaves the selection",
         [&] {
             f.app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 deselect_lap(s, cx, second_lap, 0);
             });
         },
         true},
        {"a state no plot shows changes", [&] { f.app.notify(unrelated.id()); }, false},
    };
    for (const Case& c : cases) {
        // Set back to zero before each change, so that redraws from the case before cannot satisfy
        // this one.
        std::fill(redraws.begin(), redraws.end(), 0);
        c.make();
        f.test_app.run_until_parked();
        for (std::size_t i = 0; i < plots.size(); ++i) {
            // One change may notify a plot more than once, so any count above zero will do, while
            // an unrelated change must give exactly zero.
            if (c.plots_redraw)
                EXPECT_GT(redraws[i], 0) << c.change << ": plot " << i << " must redraw";
            else
                EXPECT_EQ(redraws[i], 0) << c.change << ": plot " << i << " must not redraw";
        }
    }
}

// The widgets of the page follow the cursor, the selection and the laps' data; a state that no
// widget shows leaves them alone.
TEST(PageWidgetHandlers, AChangeOfTheLapStateRedrawsEveryWidgetAndAnotherStateNone) {
    if (traces::test::amg_laps().laps.size() < 2)
        GTEST_SKIP() << "amg.ibt gave no two laps";
    NewWorkspacePage f;
    std::vector<int> redraws;
    const auto watching = f.watch_widgets(redraws);
    // Without this check a page whose widgets had no content yet would leave the list empty, and
    // the loops below would pass with nothing tested.
    ASSERT_EQ(redraws.size(), 3U) << "the track map, the G-forces scatter and the time-gain map";
    auto unrelated = f.app.new_entity_with(int{0});
    const auto& selection = f.app.global<SelectedLapsEntity>().entity;
    const auto& cursor = f.app.global<CursorEntity>().entity;
    const kui::EntityId second_lap = f.outing->read(f.app).laps.at(1).id();
    struct Case {
        const char* change;
        std::function<void()> make;
        bool widgets_redraw;
    };
    // As with the plots, the lap is highlighted before it is deselected. The last case changes an
    // entity that no widget reads and must leave all three counters at zero.
    const Case cases[] = {
        {"the cursor moves",
         [&] {
             f.app.update(cursor,
                          [](CursorState& c, CursorContext& cx) { set_value(c, cx, 140.0, 0); });
         },
         true},
        {"another lap is highlighted",
         [&] {
             f.app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 highlight_lap(s, cx, second_lap);
             });
         },
         true},
        {"a lap leaves the selection",
         [&] {
             f.app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 deselect_lap(s, cx, second_lap, 0);
             });
         },
         true},
        {"a state no widget shows changes", [&] { f.app.notify(unrelated.id()); }, false},
    };
    for (const Case& c : cases) {
        std::fill(redraws.begin(), redraws.end(), 0);
        c.make();
        f.test_app.run_until_parked();
        for (std::size_t i = 0; i < redraws.size(); ++i) {
            if (c.widgets_redraw)
                EXPECT_GT(redraws[i], 0) << c.change << ": widget " << i << " must redraw";
            else
                EXPECT_EQ(redraws[i], 0) << c.change << ": widget " << i << " must not redraw";
        }
    }
}

// Widgets closed while their first data are still being prepared: the work that ends afterwards
// finds no widget, and later changes of the selection do not bring them back.
TEST(PageWidgetHandlers, WidgetsReleasedWhileTheirDataArePreparedAreLeftAlone) {
    if (traces::test::amg_laps().laps.size() < 2)
        GTEST_SKIP() << "amg.ibt gave no two laps";
    NewWorkspacePage f(/*settle=*/false);
    f.test_app.draw(f.handle);  // the first frame starts the widgets' work
    // Weak handles let the test ask about the widgets later without keeping them alive; strong
    // ones would themselves prevent the release.
    std::vector<kui::WeakEntity<TelemetryWidget>> released;
    for (const auto& row : f.page->read(f.app).rows)
        if (row.widgets)
            for (const auto& widget : row.widgets->read(f.app).widgets)
                released.push_back(widget.downgrade());
    ASSERT_FALSE(released.empty());
    // The window's view and the fixture both hold the page, so both have to let go before the
    // widgets can be released.
    f.app.close_window(f.handle);
    f.page.reset();
    // Checked before the pending work runs, which shows that the work in progress does not hold
    // the widgets itself.
    for (const auto& widget : released)
        EXPECT_TRUE(widget.is_released());
    f.test_app.run_until_parked();
    // The fixture still owns the outing, so the lap can be read and deselected after the page is
    // gone.
    const kui::EntityId second_lap = f.outing->read(f.app).laps.at(1).id();
    f.app.update(
        f.app.global<SelectedLapsEntity>().entity,
        [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, second_lap, 0); });
    f.test_app.run_until_parked();
    // Checked a second time because the work has now ended and the selection has changed, the two
    // events that might have reached a closed widget.
    for (const auto& widget : released)
        EXPECT_TRUE(widget.is_released());
}

// Plots closed while their traces still load: the loads that finish afterwards find no plot and
// change nothing, and the selection they followed can still change without reaching them.
TEST(PagePlotHandlers, PlotsReleasedWhileTheirTracesLoadAreLeftAlone) {
    if (traces::test::amg_laps().laps.size() < 2)
        GTEST_SKIP() << "amg.ibt gave no two laps";
    NewWorkspacePage f(/*settle=*/false);
    f.test_app.draw(f.handle);  // the first frame starts the traces' loads
    std::vector<kui::WeakEntity<TelemetryPlot>> released;
    // plots() returns strong handles in a temporary that lives only as long as this loop. Keeping
    // that vector in a variable would hold the plots and make the release checks fail.
    for (const auto& plot : f.plots())
        released.push_back(plot.downgrade());
    ASSERT_FALSE(released.empty());
    f.app.close_window(f.handle);
    // The release is due at this point, with the loads still under way, so a load that owned its
    // plot would show up in the loop below.
    f.page.reset();
    for (const auto& plot : released)
        EXPECT_TRUE(plot.is_released());
    f.test_app.run_until_parked();  // the loads end with nobody to hear them
    const kui::EntityId second_lap = f.outing->read(f.app).laps.at(1).id();
    f.app.update(
        f.app.global<SelectedLapsEntity>().entity,
        [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, second_lap, 0); });
    // Lets the change of selection reach whoever still follows it, so that the last check comes
    // after any late handler has run.
    f.test_app.run_until_parked();
    for (const auto& plot : released)
        EXPECT_TRUE(plot.is_released());
}

}  // namespace
}  // namespace kelvanor::desk
