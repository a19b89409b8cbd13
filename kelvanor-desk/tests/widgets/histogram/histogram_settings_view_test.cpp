// The checks a histogram's changed form passes before the widget takes it from its panel, and
// what the panel's text inputs hand to the widget as they are typed in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kelvanor-desk/widgets/histogram/histogram_settings_view.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {
namespace {

// Runs check_histogram_form on forms that differ in one setting, then drives a
// HistogramSettingsView in a headless window. HistogramPanel joins both ends of that view: it
// reads and writes one shared form through HistogramSettingsAccess, so a test can type, click or
// drag and then look at `saved`, `writes` or the drawn texts. Simulated input takes effect once
// the app has run until parked, so results are read after that. Positions of texts also need a
// fresh draw, because they come from the window's scene.
TEST(HistogramSettingsChecks, RefuseBucketCountsOutsideOneTo512AndManualBoundsThatDoNotIncrease) {
    struct Case {
        const char* name;
        void (*change)(PersistedHistogramWidget&);
        const char* refusal;  // empty: taken
    };
    // Compared as whole strings below, so rewording a message in the check fails these cases.
    const char* buckets = "Histogram buckets must be between 1 and 512.";
    const char* bounds = "Manual bounds must be finite and increasing.";
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // The not-a-number case leaves the automatic flags at their defaults and is still refused for
    // its stored number.
    const Case cases[] = {
        {"defaults", [](PersistedHistogramWidget&) {}, ""},
        {"no bucket", [](PersistedHistogramWidget& f) { f.buckets = 0; }, buckets},
        {"one bucket", [](PersistedHistogramWidget& f) { f.buckets = 1; }, ""},
        {"512 buckets", [](PersistedHistogramWidget& f) { f.buckets = 512; }, ""},
        {"513 buckets", [](PersistedHistogramWidget& f) { f.buckets = 513; }, buckets},
        {"manual bounds the wrong way",
         [](PersistedHistogramWidget& f) {
             // Both flags must be off for the order of the bounds to count: 5 to 1 is then
             // refused.
             f.value_min_auto = f.value_max_auto = false;
             f.value_min = 5;
             f.value_max = 1;
         },
         bounds},
        {"one automatic bound lets the other pass",
         [](PersistedHistogramWidget& f) {
             // Only the upper bound is made manual here. The lower one keeps its default flag, so
             // 5 above 1 is taken.
             f.value_max_auto = false;
             f.value_min = 5;
             f.value_max = 1;
         },
         ""},
        {"a bound that is not a number",
         [](PersistedHistogramWidget& f) { f.value_min = std::nan(""); }, bounds},
        {"a control character in the label",
         [](PersistedHistogramWidget& f) { f.name = std::make_shared<const std::string>("a\tb"); },
         "Widget labels must be at most 256 bytes without control characters."},
    };
    for (const auto& c : cases) {
        PersistedHistogramWidget form;
        // A count within the range, so that a refusal comes from the case's own change.
        form.buckets = 20;
        c.change(form);
        const auto checked = check_histogram_form(form);
        // An accepted form becomes the empty string, so one comparison covers both outcomes: 513
        // must give the bucket message, 512 must give "".
        EXPECT_EQ(checked ? std::string() : checked.error().message, c.refusal) << c.name;
    }
}

// A histogram's settings panel over a saved form of its own, in a headless window.
struct HistogramPanel {
    // Declared first because `app` is bound to it, and because members are destroyed in reverse
    // order: the view goes before the app it lives in.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Shared with the read callback, which holds its own pointer. The write callback captures
    // `this` instead, so a panel must stay where it was constructed.
    std::shared_ptr<PersistedHistogramWidget> saved = std::make_shared<PersistedHistogramWidget>();
    // Each write is a change of the widget's row, and so of its page.
    int writes = 0;
    // Optional because the view can only be made in the constructor's body, after the plot state
    // is installed and the form is stored.
    std::optional<kui::Entity<HistogramSettingsView>> view;
    kui::WindowHandle handle;

    explicit HistogramPanel(PersistedHistogramWidget form, std::string unit = {}) {
        ::kelvanor::desk::testing::install_plot_state(app);
        *saved = std::move(form);
        HistogramSettingsAccess access{
            .read = [saved = saved](const kui::App&) { return std::optional(*saved); },
            .write =
                [this](PersistedHistogramWidget f, kui::App&) {
                    *saved = f;
                    // Counts calls, not differences: writing back an equal form would show here
                    // though `saved` looks the same.
                    ++writes;
                },
            .identity = 1,
            .unit_label = [unit](const kui::App&) { return unit; },
        };
        view = HistogramSettingsView::make(std::move(access), app);
        kui::WindowOptions options;
        options.size = {600, 1600};
        handle = *app.open_window(options,
                                  [&](kui::Window&, kui::App&) { return kui::to_any_view(*view); });
        // The first run and draw give inputs() and rows_of() something to read as soon as the
        // constructor returns.
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const HistogramSettingsView::Inputs& inputs() { return *view->read(app).inputs(); }
    // Where the window draws `text`, top to bottom.
    std::vector<float> rows_of(std::string_view text) {
        // Matches whole texts only and sees the last drawn scene, so a change shows up here only
        // after another draw. Empty when the text is not drawn.
        std::vector<float> found;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back(line->origin.y);
        // Sorted so that index 0 is the topmost match, whatever order the scene holds its texts
        // in.
        std::ranges::sort(found);
        return found;
    }
    // Replaces the input's whole content in one edit. Typing "512" is thus a single change,
    // without "5" and "51" on the way, which the counts of writes rely on.
    void type(const kui::Entity<orsolt::ui::InputState>& input, const std::string& text) {
        kui::Window& window = test_app.window(handle);
        app.update(input,
                   [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
                       state.select_all(cx);
                       state.replace_text_in_range(std::nullopt, text, window, cx);
                   });
        test_app.run_until_parked();
    }
};

TEST(HistogramSettingsInputs, ABucketCountIsTakenOnlyAsDigitsWithAnOptionalPlusFrom1To512) {
    struct Case {
        const char* typed;
        // The count saved afterwards; 20 is the starting value and stands for a refused text.
        std::uint64_t buckets;
    };
    // 513 and 0 are numbers outside the range. The last text is larger than 64 bits can hold and
    // must leave 20 in place rather than wrap or clamp.
    const Case cases[] = {{"512", 512},
                          {"513", 20},
                          {"0", 20},
                          {"", 20},
                          {"+64", 64},
                          {"+", 20},
                          {" 64", 20},
                          {"64 ", 20},
                          {"-5", 20},
                          {"6.5", 20},
                          {"99999999999999999999", 20}};
    for (const Case& c : cases) {
        PersistedHistogramWidget form;
        form.buckets = 20;
        // A new panel for each case, so `writes` starts at 0 and no earlier text is left in the
        // input.
        HistogramPanel panel(form);
        panel.type(panel.inputs().buckets, c.typed);
        EXPECT_EQ(panel.saved->buckets, c.buckets) << '"' << c.typed << '"';
        // The saved count alone could not tell a refusal from a write of the old 20. This works
        // because no case types 20 itself.
        EXPECT_EQ(panel.writes, c.buckets == 20 ? 0 : 1)
            << '"' << c.typed << "\" rejected writes nothing back";
    }
}

TEST(HistogramSettingsInputs, EitherBoundsChangeReadsBothInputs) {
    PersistedHistogramWidget form;
    form.buckets = 20;
    form.value_min_auto = form.value_max_auto = false;
    form.value_min = 0;
    form.value_max = 5;
    HistogramPanel panel(form);
    // Stays current through the steps below, since the write callback assigns into this same
    // object.
    const auto& saved = *panel.saved;

    // Read with the upper input, this would make 10 to 5, so nothing is saved. The text "10" stays
    // in its input.
    panel.type(panel.inputs().minimum, "10");
    EXPECT_EQ(saved.value_min, 0) << "a lower bound above the manual upper one is refused whole";
    EXPECT_EQ(saved.value_max, 5);

    // The pair is now 10 to 20, which increases, so one edit saves both bounds.
    panel.type(panel.inputs().maximum, "20");
    EXPECT_EQ(saved.value_min, 10) << "the waiting lower bound is read again with the upper one";
    EXPECT_EQ(saved.value_max, 20);

    // "lots" stays in the upper input while the lower one is edited. The lower bound is still
    // applied, with its case and surrounding spaces ignored.
    panel.type(panel.inputs().maximum, "lots");
    panel.type(panel.inputs().minimum, "  AuTo ");
    EXPECT_TRUE(saved.value_min_auto);
    EXPECT_EQ(saved.value_min, 10) << "automatic keeps the stored number";
    EXPECT_FALSE(saved.value_max_auto) << "an upper bound that does not read stays as it was";
    EXPECT_EQ(saved.value_max, 20);

    // The upper input still holds "lots" at this point, so 1 is saved beside the stored 20.
    panel.type(panel.inputs().minimum, "1e0");
    panel.type(panel.inputs().maximum, "inf");
    EXPECT_FALSE(saved.value_min_auto);
    EXPECT_EQ(saved.value_min, 1) << "an exponent form is a manual value";
    EXPECT_EQ(saved.value_max, 20) << "an infinite text does not read";
}

TEST(HistogramSettingsPanel, ShowsDisplayThenHistogramWithTheBoundsInTheChannelsUnit) {
    PersistedHistogramWidget form;
    form.buckets = 20;
    HistogramPanel panel(form, "km/h");
    const auto display = panel.rows_of("Display");
    const auto histogram = panel.rows_of("Histogram");
    const auto axis_values = panel.rows_of("Axis values");
    const auto weight = panel.rows_of("Weight");
    const auto count_axis = panel.rows_of("Logarithmic count axis");
    // Asserted rather than expected, because the comparisons below index element 0 and must not
    // run on an empty result.
    ASSERT_EQ(display.size(), 1U);
    ASSERT_EQ(histogram.size(), 1U);
    ASSERT_EQ(axis_values.size(), 1U);
    ASSERT_EQ(weight.size(), 1U);
    ASSERT_EQ(count_axis.size(), 1U);
    EXPECT_LT(axis_values[0], histogram[0]) << "the axis values switch is a display row";
    EXPECT_LT(histogram[0], weight[0]);
    EXPECT_LT(weight[0], count_axis[0]);
    EXPECT_EQ(panel.rows_of("km/h").size(), 2U) << "Min and Max name the channel's unit";
    EXPECT_EQ(panel.rows_of("Selected Laps").size(), 1U) << "the lap scope's choice";
    EXPECT_TRUE(panel.rows_of("From 1 to 512.").empty()) << "the Buckets row holds only its input";

    // The same form without a unit, which shows that the two texts above came from the unit_label
    // callback.
    HistogramPanel unitless(form);
    EXPECT_TRUE(unitless.rows_of("km/h").empty());
}

// The laps select offers all laps first, then the selected laps, and applies the choice.
TEST(HistogramSettingsPanel, TheLapsSelectOffersAllLapsBeforeSelectedLaps) {
    PersistedHistogramWidget form;
    form.buckets = 20;
    HistogramPanel panel(form);
    // Pins the starting choice, so that the last check can only pass through the click.
    ASSERT_EQ(panel.saved->laps, application::records::widgets::DrawnLaps::selected);
    const auto shown = panel.rows_of("Selected Laps");
    ASSERT_EQ(shown.size(), 1U);
    // Takes the height as well as the text, because an open list repeats the chosen label. The
    // exact comparison holds as long as `y` comes from rows_of on the same scene.
    const auto click_text = [&](std::string_view text, float y) {
        for (const kui::TextPrimitive* line :
             panel.test_app.window(panel.handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && line->origin.y == y) {
                // Just inside the text's left edge and halfway down its line, so the press lands
                // on the label.
                const kui::Point at{line->origin.x + 2, line->origin.y + line->line_height / 2};
                panel.test_app.simulate_mouse_down(panel.handle, at);
                panel.test_app.simulate_mouse_up(panel.handle, at);
                panel.test_app.run_until_parked();
                // Draws again so that the next rows_of sees the opened or closed list.
                panel.test_app.draw(panel.handle);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(click_text("Selected Laps", shown[0])) << "opens the select";
    const auto selected = panel.rows_of("Selected Laps");
    const auto all = panel.rows_of("All Laps");
    ASSERT_EQ(all.size(), 1U) << "the list is open";
    // One in the field and one in the list. Sorted by height, index 1 is the lower of the two,
    // compared below as the list's entry.
    ASSERT_EQ(selected.size(), 2U);
    EXPECT_LT(all[0], selected[1]) << "all laps are offered first";
    ASSERT_TRUE(click_text("All Laps", all[0]));
    EXPECT_EQ(panel.saved->laps, application::records::widgets::DrawnLaps::all);
}

// The channel section shows how the histogram's channel is drawn, not which channel it is.
TEST(HistogramSettingsPanel, TheChannelSectionHoldsTheDisplayUnitAndSmoothnessWithoutAChannelRow) {
    PersistedHistogramWidget form;
    form.buckets = 20;
    HistogramPanel panel(form);
    const auto channel = panel.rows_of("Channel");
    const auto unit = panel.rows_of("Display unit");
    const auto smoothness = panel.rows_of("Smoothness");
    // Matching is by whole text, so a row labelled "Channel" besides the title would make this 2.
    ASSERT_EQ(channel.size(), 1U) << "the section's title alone";
    ASSERT_EQ(unit.size(), 1U);
    ASSERT_EQ(smoothness.size(), 1U);
    EXPECT_LT(channel[0], unit[0]);
    EXPECT_LT(unit[0], smoothness[0]);
}

TEST(HistogramSettingsPanel, TheSmoothnessSliderAppliesEveryValueADragPassesAndEachKeyStep) {
    PersistedHistogramWidget form;
    form.buckets = 20;
    HistogramPanel panel(form);
    std::optional<kui::Bounds> slider;
    // Keeps the last slider found, so a second slider in the panel could change which one is
    // dragged.
    for (const auto& node : panel.test_app.window(panel.handle).access_nodes())
        if (node.info.role == kui::AccessRole::slider)
            slider = node.bounds;
    ASSERT_TRUE(slider) << "the channel section's smoothness slider (its thumb, at the start)";
    // Along the track (the settings' field width) from the thumb.
    const auto at = [&](float pixels) {
        return kui::Point{slider->center().x + pixels, slider->center().y};
    };
    panel.test_app.simulate_mouse_down(panel.handle, at(0.0F));
    panel.test_app.simulate_mouse_move(panel.handle, at(60.0F));
    panel.test_app.run_until_parked();
    // Read before the button is released, which is what shows that the drag itself writes.
    const double dragged = panel.saved->channel.smoothness;
    EXPECT_GT(dragged, 0.1) << "taken while the drag goes on";
    panel.test_app.simulate_mouse_move(panel.handle, at(120.0F));
    panel.test_app.run_until_parked();
    const double further = panel.saved->channel.smoothness;
    EXPECT_GT(further, dragged);
    panel.test_app.simulate_mouse_up(panel.handle, at(120.0F));
    panel.test_app.run_until_parked();
    EXPECT_EQ(panel.saved->channel.smoothness, further) << "the release changes nothing further";
    // The thumb keeps the focus the press gave it: a key step applies its value once.
    ASSERT_TRUE(panel.test_app.simulate_keystroke(panel.handle, "right"));
    panel.test_app.run_until_parked();
    // One step adds 0.01 to where the drag ended. A second application of the key would add 0.02
    // and miss the tolerance.
    EXPECT_NEAR(panel.saved->channel.smoothness, further + 0.01, 1e-6);
}

}  // namespace
}  // namespace kelvanor::desk
