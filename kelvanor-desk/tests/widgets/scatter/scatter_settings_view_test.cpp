// The scatter settings panel's decisions: the Y axis tab labels, where the selection goes when
// an axis is removed, and the checks a changed form passes before the widget takes it; and, in
// a real window, the unit each axis's limits are written in.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_settings_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "support/scatter_view_probe.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk::widgets {
namespace {

namespace saved_docs = application::records::workspace_document;

// The index counts from zero and the label from one, so index 2 gives "Y axis 3". A name of
// nothing but spaces counts as no name; the trimming takes tabs as well as spaces off the ends and
// leaves the space inside "Lateral G" alone.
TEST(ScatterYAxisLabel, UsesTheTrimmedNameOrTheAxisNumber) {
    EXPECT_EQ(scatter_y_axis_label("", 0), "Y axis 1");
    EXPECT_EQ(scatter_y_axis_label("   ", 2), "Y axis 3");
    EXPECT_EQ(scatter_y_axis_label("  Lateral G \t", 1), "Lateral G");
}

// The selection drops by one when the removed index is at or below it, and stops at zero: with 0
// selected and 0 removed it stays 0, where an unsigned subtraction would wrap round to a huge
// index.
TEST(ScatterSettingsSelection, MovesBackWhenTheRemovedAxisWasAtOrBeforeIt) {
    struct Case {
        std::size_t selected, removed, expected;
    };
    // Three axes: the third selected and removed -> the second; the first removed -> index 1 (the
    // same axis as before); the first selected stays whatever is removed after it.
    const Case cases[] = {{2, 2, 1}, {2, 0, 1}, {0, 2, 0}, {0, 0, 0}, {1, 2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(selection_after_removal(c.selected, c.removed), c.expected)
            << c.selected << " after removing " << c.removed;
}

TEST(ScatterSettingsChecks, RefuseStylingOutsideTheSlidersAndALogarithmicXAxis) {
    // Turns the check's result into one string to compare: empty when the form is accepted,
    // otherwise the message of the error.
    const auto message = [](const SavedScatterWidget& form) -> std::string {
        const auto checked = check_scatter_form(form);
        return checked ? "" : checked.error().message;
    };
    SavedScatterWidget form;
    // The X axis settings are optional and have to be filled in here, because the logarithmic case
    // below writes through them. This form with one default Y axis must pass by itself, so that
    // each refusal further down comes from the one field its copy changes.
    form.x_axis = application::records::plot::AxisSettings{};
    form.y_axes.resize(1);
    EXPECT_EQ(message(form), "");
    const char* styling = "Point styling is outside the native control range.";
    // One value just beyond each end of the opacity range; both ends answer with the same message,
    // which is shared with the radius checks.
    for (float opacity : {0.019F, 1.01F}) {
        auto changed = form;
        changed.point_opacity = opacity;
        EXPECT_EQ(message(changed), styling) << opacity;
    }
    // Both radii are still accepted. Together with the refused 3.26 below, this puts the upper
    // limit at 3.25 or just above it, so a comparison that left out 3.25 itself would fail here.
    for (float radius : {0.5F, 3.25F}) {
        auto changed = form;
        changed.point_radius = radius;
        EXPECT_EQ(message(changed), "") << radius;
    }
    auto wide = form;
    wide.point_radius = 3.26F;
    EXPECT_EQ(message(wide), styling);
    // The current point's radius has a larger limit of its own: 6.51 is tried here, about twice
    // the 3.26 that is already too much for the ordinary points.
    auto current = form;
    current.current_radius = 6.51F;
    EXPECT_EQ(message(current), styling);
    auto logarithmic = form;
    logarithmic.x_axis->logarithmic = true;
    // Limits of 1 and 10 are ones a logarithmic scale could show, so the refusal is about the
    // scale itself and not about a limit at or below zero.
    logarithmic.x_axis->min_auto = false;
    logarithmic.x_axis->min = 1;
    logarithmic.x_axis->max = 10;
    EXPECT_EQ(message(logarithmic), "The X axis of a scatter is not logarithmic.");
    auto five = form;
    five.y_axes.resize(5);
    EXPECT_EQ(message(five), "A scatter has at most four Y axes.");
    auto label = form;
    // The length is passed explicitly, giving the letter and one control byte. Two bytes are far
    // below the 256 allowed, so only the control character can cause the refusal.
    label.name = std::string("a\x01", 2);
    EXPECT_EQ(message(label),
              "Widget labels must be at most 256 bytes without control characters.");
}

struct ScatterSettingsOnRealLaps : testing::WidgetRowOnRealLaps {
    // Runs the queued work, draws one frame, then counts the texts in it that equal `text` in
    // full, so "Min" does not count a longer text containing it. The tests also call it just to
    // move the window on by a frame, and then ignore the count.
    std::ptrdiff_t drawn(std::string_view text) {
        test_app.run_until_parked();
        test_app.draw(handle);
        const auto lines = test_app.window(handle).scene().all<kui::TextPrimitive>();
        return std::ranges::count_if(
            lines, [&](const kui::TextPrimitive* line) { return line->line.text() == text; });
    }
};

// The nodes of `role` (and `label`, when one is given), left to right and top to bottom.
std::vector<kui::Bounds> access_nodes_of(kui::Window& window, kui::AccessRole role,
                                         std::string_view label = {}) {
    // The bounds are copies taken from the frame drawn last. After a click or anything else that
    // moves the layout, a frame has to be drawn and the nodes asked for again, or the next click
    // lands where the control used to be.
    std::vector<kui::Bounds> found;
    for (const auto& node : window.access_nodes())
        if (node.info.role == role && (label.empty() || node.info.label.view() == label))
            found.push_back(node.bounds);
    // The top edge is compared first and the left edge only between equal tops, so the tabs of one
    // row come out in their order from the left and can be picked by index.
    std::ranges::sort(found, {}, [](const kui::Bounds& b) { return std::pair(b.top(), b.left()); });
    return found;
}

// The pointer comes over the control first, as a person's does, then presses and releases.
void click_centre(kui::TestApp& test_app, kui::WindowHandle handle, kui::Bounds bounds) {
    // The first move stops 2 px left of the centre and the second reaches it, with a frame drawn
    // after each so that the hover is in place before the press. Nothing is drawn after the
    // release: the caller has to draw a frame before it looks at the effect.
    const kui::Point centre = bounds.center();
    test_app.simulate_mouse_move(handle, {centre.x - 2, centre.y});
    test_app.run_until_parked();
    test_app.draw(handle);
    test_app.simulate_mouse_move(handle, centre);
    test_app.run_until_parked();
    test_app.draw(handle);
    test_app.simulate_mouse_down(handle, centre);
    test_app.simulate_mouse_up(handle, centre);
}

std::optional<kui::Entity<TelemetryWidget>> scatter_widget(const TelemetryPage& page,
                                                           kui::App& app) {
    // Goes from the page's first scatter view back to the widget that holds it, by comparing
    // entity ids, since opening the settings takes the widget and not the view. The page must have
    // a scatter, as the front of an empty list is not valid; rows without widgets and widgets
    // without content are skipped.
    const auto scatter = testing::widget_views<ScatterView>(page, app).front();
    for (const PageRow& row : page.rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == scatter.id())
                    return w;
    return std::nullopt;
}

// A Y axis's rows sit in its tab's page with no heading of their own, as the X axis's do under
// "X axis".
TEST_F(ScatterSettingsOnRealLaps, NoAxisRowsCarryAHeadingOfTheirOwn) {
    const auto widget = scatter_widget(page->read(app), app);
    ASSERT_TRUE(widget);
    // The page may already draw this word, so the count is taken before the panel opens and
    // compared afterwards. The check for the "Min" rows comes in between, because with no panel on
    // screen the two counts would agree for the wrong reason.
    const auto before = drawn("Axis");
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    ASSERT_GE(drawn("Min"), 2) << "the X and the Y axis's rows are shown";
    EXPECT_EQ(drawn("Axis"), before);
}

// Tall enough that the Y axes' tab list and the shown axis's rows are in view unscrolled.
struct ScatterSettingsInATallWindow : ScatterSettingsOnRealLaps {
    kui::Size window_size() override { return {1400, 2400}; }
};

// A limit typed on one Y axis's tab but not yet taken is still there after another tab was
// shown in between.
TEST_F(ScatterSettingsInATallWindow, ALimitTypedOnAYAxisTabSurvivesShowingAnotherTab) {
    const auto widget = scatter_widget(page->read(app), app);
    ASSERT_TRUE(widget);
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    drawn("");
    kui::Window& window = test_app.window(handle);
    const auto add = access_nodes_of(window, kui::AccessRole::button, "Add axis");
    ASSERT_EQ(add.size(), 1u);
    // Adding an axis also shows its tab: the text below is typed there, and it is the second tab,
    // index 1, that is opened again at the end to look for it.
    click_centre(test_app, handle, add[0]);
    drawn("");
    ASSERT_EQ(access_nodes_of(window, kui::AccessRole::tab).size(), 2u);
    // The Min field of the shown Y axis is the text input in the row of the lowest "Min".
    const auto min_field = [&]() -> std::optional<kui::Bounds> {
        // Window coordinates grow downwards, so the largest y is the lowest "Min" on screen, the
        // one in the Y axis's page below the X axis's rows. With no such text drawn the row stays
        // empty and no field is returned.
        std::optional<float> row;
        for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == "Min")
                row = std::max(row.value_or(0.0F), line->origin.y + line->line_height / 2);
        if (row)
            for (const kui::Bounds& input : access_nodes_of(window, kui::AccessRole::text_input))
                if (input.top() < *row && input.bottom() > *row && input.left() > 100)
                    return input;
        return std::nullopt;
    };
    // Reads what the field displays from the scene: the first text whose middle lies within the
    // field's height and which starts inside its width. A field with no text drawn gives an empty
    // string.
    const auto field_text = [&](kui::Bounds field) {
        for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
            if (const float y = line->origin.y + line->line_height / 2;
                y > field.top() && y < field.bottom() && line->origin.x >= field.left() &&
                line->origin.x < field.right())
                return std::string(line->line.text());
        return std::string();
    };
    const auto field = min_field();
    ASSERT_TRUE(field);
    click_centre(test_app, handle, *field);
    drawn("");
    // "1e" is the beginning of a number such as 1e3 but not yet a number, so it can live only in
    // the field's own text and not in the axis's limit. That makes it the text that would be lost
    // if showing another tab built the field anew from the saved limits.
    for (const char* key : {"1", "e"})
        test_app.simulate_keystroke(handle, key);
    drawn("");
    // The field is looked up again because frames were drawn since the click. Only the end of its
    // text is checked, as the field may have held something before the keys; the whole text is
    // kept for the comparison at the end.
    const std::string typed = field_text(*min_field());
    ASSERT_TRUE(typed.ends_with("1e")) << typed;
    click_centre(test_app, handle, access_nodes_of(window, kui::AccessRole::tab).at(0));
    drawn("");
    click_centre(test_app, handle, access_nodes_of(window, kui::AccessRole::tab).at(1));
    drawn("");
    ASSERT_TRUE(min_field());
    EXPECT_EQ(field_text(*min_field()), typed);
}

// The page's scatter with three Y axes: its longitudinal G, then the brake, then the throttle.
struct ScatterWithThreeYAxes : ScatterSettingsInATallWindow {
    // The order matters twice: the axes are appended to the record in it, at indices 1 and 2, and
    // after the first axis is removed they are expected in it at indices 0 and 1.
    static constexpr telemetry::scripting::MandatoryChannel later[] = {
        telemetry::scripting::MandatoryChannel::Brake,
        telemetry::scripting::MandatoryChannel::Throttle};
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        for (auto& row : record.rows)
            if (auto* widgets = std::get_if<saved_docs::PersistedTelemetryWidgetRow>(&row.value))
                for (auto& widget : widgets->widgets)
                    if (auto* scatter = std::get_if<SavedScatterWidget>(&widget.value)) {
                        auto axes =
                            application::records::widgets::upgrade_saved_scatter(*scatter).y_axes;
                        for (const auto channel : later) {
                            // Each new axis starts as a copy of the first one's settings and then
                            // gets its own channel, so the three differ in nothing but the
                            // channel.
                            axes.push_back(axes.front());
                            axes.back().channel.channel = channel;
                        }
                        // The record can hold its Y axis as a single channel or as a list. The
                        // single one is cleared so that the list alone says which axes there are.
                        scatter->y_channel.reset();
                        scatter->y_axes = axes;
                    }
        return record;
    }
};

// "Remove axis" on the first of three Y axes: the two after it move up with their traces and
// the laps those loaded, so their points need no new computation.
TEST_F(ScatterWithThreeYAxes, RemovingAYAxisMovesTheLaterAxesUpWithTheirTraces) {
    const auto widget = scatter_widget(page->read(app), app);
    ASSERT_TRUE(widget);
    const auto scatter = testing::widget_views<ScatterView>(page->read(app), app).front();
    // Asks the view anew at each call, because the list of traces changes when the edited form is
    // taken.
    const auto y_traces = [&] { return ScatterViewProbe::y_traces(scatter.read(app)); };
    ASSERT_EQ(y_traces().size(), 3U);
    const traces::TraceLap lap = y_traces()[0]->drawn_laps().at(0);
    const auto later_loaded = [&] {
        return y_traces()[1]->lap_cache(lap) && y_traces()[2]->lap_cache(lap);
    };
    // Laps load in queued work, so frames are drawn until both later axes have theirs. The count
    // of 200 ends the wait if they do not load, and the assertions that follow then report it.
    for (int i = 0; i < 200 && !later_loaded(); ++i)
        drawn("");
    std::vector<traces::LapCacheHandle> loaded;
    for (const traces::ChannelTrace* trace : {y_traces()[1], y_traces()[2]}) {
        loaded.push_back(trace->lap_cache(lap));
        ASSERT_TRUE(loaded.back()) << "the later axes have loaded the lap";
    }

    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    drawn("");
    kui::Window& window = test_app.window(handle);
    const auto first_tab = access_nodes_of(window, kui::AccessRole::tab, "Y axis 1");
    ASSERT_EQ(first_tab.size(), 1U);
    // Other close icons may be on screen, so only one lying within the width of the first axis's
    // tab is taken.
    std::optional<kui::Bounds> remove;
    for (const kui::SvgPrimitive* icon : window.scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/figma-close.svg" &&
            icon->bounds.left() > first_tab[0].left() &&
            icon->bounds.right() <= first_tab[0].right())
            remove = icon->bounds;
    ASSERT_TRUE(remove) << "the first axis's tab offers to remove it";
    click_centre(test_app, handle, *remove);
    drawn("");
    // The tab is already gone from the panel here, but the widget keeps its three axes until
    // "Done" is pressed, so the traces are read only after that.
    ASSERT_EQ(access_nodes_of(window, kui::AccessRole::tab).size(), 2U);
    std::optional<kui::Point> done;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Done")
            done = kui::Point{text->origin.x + 2, text->origin.y + text->line_height / 2};
    ASSERT_TRUE(done);
    test_app.simulate_mouse_down(handle, *done);
    test_app.simulate_mouse_up(handle, *done);
    drawn("");

    const auto after = y_traces();
    ASSERT_EQ(after.size(), 2U);
    // An axis that was at index i + 1 is now at i: the brake moves from 1 to 0 and the throttle
    // from 2 to 1, in step with both lists. The loaded laps are compared by address, so equal data
    // in another cache would not pass.
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(after[i]);
        EXPECT_EQ(after[i]->channel(),
                  std::optional<telemetry::scripting::Channel>(ScatterWithThreeYAxes::later[i]));
        EXPECT_EQ(after[i]->lap_cache(lap).get(), loaded[i].get())
            << "axis " << i << " kept its trace and the lap it loaded";
    }
}

TEST_F(ScatterSettingsOnRealLaps, EachAxisWritesItsLimitsInTheUnitItsValuesAreShownIn) {
    const auto scatter = testing::widget_views<ScatterView>(page->read(app), app).front();
    // Slot 0 is the X channel. Its unit has to have a symbol, since the counts below look for that
    // text and an empty one would not identify a unit.
    const auto unit = scatter.read(app).slot_unit(0);
    ASSERT_TRUE(unit) << "the X channel is drawn";
    ASSERT_FALSE(unit->symbol().empty());
    const std::string symbol(unit->symbol());
    std::optional<kui::Entity<TelemetryWidget>> widget;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == scatter.id())
                    widget = w;
    ASSERT_TRUE(widget);
    // The plot may write the same symbol beside its own axes, so only the increase after the panel
    // opens is counted.
    const auto before = drawn(symbol);
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    // Draws a frame with the panel open and drops its count; the count that is checked comes from
    // the frame after it.
    drawn(symbol);
    // The X axis section: its Min, Max and (with the full grid) Grid step carry the suffix.
    EXPECT_GE(drawn(symbol) - before, 2);
}

TEST_F(ScatterSettingsOnRealLaps, TheXAxisAndTheSelectedYAxisEachShowTheirChannelFields) {
    const auto scatter = testing::widget_views<ScatterView>(page->read(app), app).front();
    std::optional<kui::Entity<TelemetryWidget>> widget;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == scatter.id())
                    widget = w;
    ASSERT_TRUE(widget);
    // Nothing on the page writes this text while the panel is closed, so both of those found later
    // belong to the panel.
    ASSERT_EQ(drawn("Smoothness"), 0);
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    drawn("Smoothness");
    // One channel block under "X axis", one in the page of the selected Y axis.
    EXPECT_EQ(drawn("Smoothness"), 2);
    EXPECT_EQ(drawn("Display unit"), 2);
}

// While the scatter's settings are open, its header's Settings is shown on, and only its.
TEST_F(ScatterSettingsOnRealLaps, TheWidgetsHeaderShowsItsSettingsOnWhileTheyAreOpen) {
    const auto scatter = testing::widget_views<ScatterView>(page->read(app), app).front();
    std::optional<kui::Entity<TelemetryWidget>> widget;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == scatter.id())
                    widget = w;
    ASSERT_TRUE(widget);
    // Draws a frame before it counts, while `active_headers` only reads the nodes of the frame
    // that is there. The two therefore have to be called in this order, or the headers would be
    // counted in the frame from before the settings opened.
    const auto settings_shown_on = [&] {
        drawn("");
        return std::ranges::count_if(test_app.window(handle).access_nodes(),
                                     [](const kui::Window::AccessNode& node) {
                                         return node.info.role == kui::AccessRole::button &&
                                                node.info.label.view() == "Settings" &&
                                                node.info.state.toggled == kui::Toggled::on;
                                     });
    };
    const auto active_headers = [&] {
        return std::ranges::count_if(
            test_app.window(handle).access_nodes(), [](const kui::Window::AccessNode& node) {
                // An active header is recognised as a selected node without a role, which keeps it
                // apart from selected tabs and other controls.
                return node.info.role == kui::AccessRole::none && node.info.state.selected;
            });
    };
    EXPECT_EQ(settings_shown_on(), 0);
    EXPECT_EQ(active_headers(), 0);
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    EXPECT_EQ(settings_shown_on(), 1);
    EXPECT_EQ(active_headers(), 1) << "the header takes its active look";
}

TEST_F(ScatterSettingsOnRealLaps, AnAxisGridClearedInTheSettingsLeavesTheAxisWithoutAGrid) {
    const auto scatter = testing::widget_views<ScatterView>(page->read(app), app).front();
    std::optional<kui::Entity<TelemetryWidget>> widget;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == scatter.id())
                    widget = w;
    ASSERT_TRUE(widget);
    // Reads the widget's saved record, not the panel's copy. It gives no value both for an axis
    // without a grid and for a record without X axis settings; the first assertion below shows
    // that the settings are there to begin with.
    const auto x_grid = [&] {
        const auto& saved = std::get<SavedScatterWidget>(widget->read(app).saved.value);
        return saved.x_axis ? saved.x_axis->show_grid : std::nullopt;
    };
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    drawn("Full Grid");
    ASSERT_EQ(x_grid(), std::optional(application::records::plot::ShowAxisGrid::ShowGrid));
    // The X axis's grid select comes first; its clear button is the first clear icon.
    std::optional<kui::Point> clear;
    // Picks the highest clear icon on screen, whatever order the scene lists them in.
    for (const kui::SvgPrimitive* icon : test_app.window(handle).scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/circle-x.svg" &&
            (!clear || icon->bounds.center().y < clear->y))
            clear = icon->bounds.center();
    ASSERT_TRUE(clear);
    // The pointer comes over the button first, as a person's does.
    test_app.simulate_mouse_move(handle, {clear->x - 40, clear->y});
    // A frame is drawn after each move, so the button has been drawn with the pointer over it
    // before the press comes.
    drawn("Full Grid");
    test_app.simulate_mouse_move(handle, *clear);
    drawn("Full Grid");
    test_app.simulate_mouse_down(handle, *clear);
    test_app.simulate_mouse_up(handle, *clear);
    drawn("Full Grid");
    EXPECT_EQ(x_grid(), std::optional(application::records::plot::ShowAxisGrid::ShowGrid))
        << "the panel edits its own copy until Done";
    std::optional<kui::Point> done;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Done")
            done = kui::Point{text->origin.x + 2, text->origin.y + text->line_height / 2};
    ASSERT_TRUE(done);
    test_app.simulate_mouse_down(handle, *done);
    test_app.simulate_mouse_up(handle, *done);
    drawn("Full Grid");
    EXPECT_EQ(x_grid(), std::nullopt);
}

// The page's scatter saved with its styling out of the ranges the settings accept.
struct ScatterSavedOutOfRange : testing::WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        for (auto& row : record.rows)
            if (auto* widgets = std::get_if<saved_docs::PersistedTelemetryWidgetRow>(&row.value))
                for (auto& widget : widgets->widgets)
                    if (auto* scatter = std::get_if<SavedScatterWidget>(&widget.value)) {
                        // Each field is out of range in its own way: above the top, not a number
                        // at all, and below the bottom. NaN needs a case of its own, because every
                        // ordering comparison with it is false and a plain clamp would let it
                        // through.
                        scatter->point_opacity = 5.0F;
                        scatter->point_radius = std::numeric_limits<float>::quiet_NaN();
                        scatter->current_radius = 0.5F;
                    }
        return record;
    }
};

TEST_F(ScatterSavedOutOfRange, OpensWithItsStylingHeldAsDrawnSoLaterEditsAreTaken) {
    // A copy of the widget's record as it stands once the page is open, not the record the fixture
    // wrote, so it shows what opening the page did to the styling.
    std::optional<SavedScatterWidget> held;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (const auto* scatter = std::get_if<SavedScatterWidget>(&w.read(app).saved.value))
                    held = *scatter;
    ASSERT_TRUE(held);
    // The 5 comes down to 1, the top of the opacity range. The current point's 0.5 goes up to 1.5,
    // although the same 0.5 is an accepted radius for the ordinary points: the two radii differ in
    // their lower limits too.
    EXPECT_EQ(held->point_opacity, 1.0F);
    EXPECT_EQ(held->point_radius, 1.5F) << "no number: the default";
    EXPECT_EQ(held->current_radius, 1.5F);
    // The settings' check of an edit (here, of the name) passes, where the saved 5 refused it.
    SavedScatterWidget renamed = *held;
    // The check looks at the whole form, so a single styling value out of range would refuse even
    // a change that touches only the name.
    renamed.name = "Grip";
    EXPECT_TRUE(check_scatter_form(renamed));
}

}  // namespace
}  // namespace kelvanor::desk::widgets
