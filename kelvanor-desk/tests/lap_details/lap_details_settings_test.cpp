/*
 * Drives the metric editor through a real test window and checks what it shows, stores and
 * reports. The fixture holds the lap details model and the settings view built on it; a test
 * changes either one, redraws, and then reads the model, the view or the texts of the drawn scene.
 * Redrawing matters, because the scene holds only what the last draw produced. Covered are
 * selection after adding and removing, clamping of a stored selection, name inputs that follow
 * metric ids, and the order of the form fields.
 */
#include "kelvanor-desk/lap_details/lap_details_settings.hpp"

#include "kelvanor-desk/lap_details/channel_row_fields.hpp"

#include "support/screenshot.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvanor::desk {
namespace {

// Metrics made here differ only by id, so tests can tell apart what is keyed by id from what
// depends on content.
LapDetailsMetric speed_metric(std::uint64_t id) {
    LapDetailsMetric metric;
    metric.id = id;
    metric.channel.key = "GPS/Speed";
    metric.channel.display_name = "Speed";
    metric.channel.unit_kind = telemetry::CanonicalUnit::Speed;
    metric.aggregation = BuiltinAggregation::max;
    return metric;
}

struct MetricEditor : ::testing::Test {
    kui::TestApp test_app;
    // Refers into test_app and is used to create details, so the three members must stay declared
    // in this order.
    kui::App& app = test_app.app();
    kui::Entity<LapDetails> details = app.new_entity_with(LapDetails{});
    // Empty until open() runs, because the view is created together with its window.
    std::optional<kui::Entity<LapDetailsSettings>> settings;
    // Receives a copy of the preferences at each persist call, the latest at the back.
    std::vector<LapDetailsPreferences> persisted;
    kui::WindowHandle handle;

    // Adds the given number of metrics to the current details, hooks up persistence and opens a
    // window on them. A test may replace details before calling this, and settings and handle then
    // refer to the newest window.
    void open(std::size_t metrics) {
        app.update(details, [&](LapDetails& d, auto&) {
            // Ids come from the model's own counter, so metrics added later by the editor continue
            // the sequence.
            for (std::size_t i = 0; i < metrics; ++i)
                d.metrics.push_back(speed_metric(d.next_metric_id++));
            d.persist = [this](const LapDetailsPreferences& p) { persisted.push_back(p); };
        });
        handle = test_app.open_window<LapDetailsSettings>({320, 480}, [&](kui::Window&, auto& cx) {
            settings = cx.entity();
            return LapDetailsSettings(details);
        });
        draw();
    }
    void draw() {
        test_app.window(handle).refresh();
        test_app.draw(handle);
    }
    // Runs a change on the view and redraws at once, so the checks that follow see its effect in
    // both view and scene.
    template <class F>
    void act(F f) {
        app.update(*settings, [&](LapDetailsSettings& s, auto& cx) { f(s, cx); });
        draw();
    }
    // Drops the const that app.read adds. Tests that change the view itself use act(), which also
    // redraws.
    LapDetailsSettings& view() { return const_cast<LapDetailsSettings&>(app.read(*settings)); }
    const LapDetails& lap_details() { return app.read(details); }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const kui::TextPrimitive* t :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            out.push_back(t->line.text());
        return out;
    }
    bool shows(const std::string& text) {
        auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

TEST_F(MetricEditor, AddingAndRemovingMovesTheSelection) {
    struct Case {
        const char* name;
        std::size_t metrics;
        std::size_t selected;
        bool add;  // else remove the shown metric
        std::size_t selected_after;
        std::size_t metrics_after;
    };
    // Adding selects the new last metric, so three metrics give index 3. Removing index 2 of 4
    // steps back to 1, while removing index 0 stays at 0.
    const Case cases[] = {
        {"add to an empty list", 0, 0, true, 0, 1},   {"add to three", 3, 1, true, 3, 4},
        {"remove 2 of 4", 4, 2, false, 1, 3},         {"remove 0 of 3", 3, 0, false, 0, 2},
        {"remove with no metric", 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own model, so metrics from the case before are not carried over.
        details = app.new_entity_with(LapDetails{});
        open(c.metrics);
        act([&](LapDetailsSettings& s, auto& cx) { s.select_metric(c.selected, cx); });
        // With an empty list this is 0, and remove_metric is then called with an index that does
        // not exist. It has to leave the list and the selection as they are.
        const std::size_t shown = std::min(c.selected, c.metrics == 0 ? 0 : c.metrics - 1);
        act([&](LapDetailsSettings& s, auto& cx) {
            if (c.add)
                s.add_metric(cx);
            else
                s.remove_metric(shown, cx);
        });
        EXPECT_EQ(view().selected_metric, c.selected_after) << c.name;
        EXPECT_EQ(lap_details().metrics.size(), c.metrics_after) << c.name;
        EXPECT_EQ(view().name_inputs.size(), c.metrics_after) << c.name;
        EXPECT_EQ(shows("Add metric") && shows("Remove metric"), true) << c.name;
        EXPECT_EQ(shows("Column name"), c.metrics_after > 0) << "a form only with a metric";
    }
}

TEST_F(MetricEditor, AStoredSelectionPastTheEndShowsTheLastMetricWithoutChangingIt) {
    open(3);
    // Index 7 is past the end of three metrics. The stored selection stays 7, while the pending
    // and reported metric are the last one, index 2.
    act([](LapDetailsSettings& s, auto& cx) { s.select_metric(7, cx); });
    EXPECT_EQ(view().selected_metric, 7u);
    EXPECT_EQ(lap_details().pending_metric, 2u);
    ASSERT_TRUE(view().reported_metric.has_value());
    EXPECT_EQ(view().reported_metric->first, 2u);
}

TEST_F(MetricEditor, RenamingReportsOnceAndSpacesClearTheName) {
    open(2);
    const std::uint64_t id = lap_details().metrics[0].id;
    // Without a name of its own, the column title is made from the channel's display name, the
    // aggregation and the unit.
    EXPECT_TRUE(shows("Speed Max (m/s)"));

    // An unchanged redraw reports nothing: the one-shot skip stays armed.
    app.update(details, [](LapDetails& d, auto&) { d.skip_next_pending = true; });
    draw();
    draw();
    EXPECT_TRUE(lap_details().skip_next_pending);

    // Typing a name changes the selected metric's content: exactly one report (the skip is used).
    app.update(view().name_inputs.at(id).input,
               [](MetricNameInput& input, auto& cx) { input.set_text("Top speed", cx); });
    draw();
    draw();
    EXPECT_EQ(lap_details().metrics[0].name, "Top speed");
    EXPECT_FALSE(lap_details().skip_next_pending);
    EXPECT_TRUE(shows("Top speed"));
    EXPECT_FALSE(persisted.empty());
    EXPECT_EQ(persisted.back().metrics[0].name, "Top speed");

    app.update(details, [](LapDetails& d, auto&) { d.skip_next_pending = true; });
    app.update(view().name_inputs.at(id).input,
               [](MetricNameInput& input, auto& cx) { input.set_text("   ", cx); });
    draw();
    // A name of only spaces is stored as no name, so the generated title comes back, although the
    // input keeps the typed spaces.
    EXPECT_FALSE(lap_details().metrics[0].name.has_value());
    EXPECT_FALSE(lap_details().skip_next_pending);
    EXPECT_TRUE(shows("Speed Max (m/s)"));
    EXPECT_EQ(app.read(view().name_inputs.at(id).input).text, "   ") << "typing is never reset";
}

TEST_F(MetricEditor, InputsAreKeyedByIdAcrossEqualMetricsAndRemovals) {
    open(3);
    // Called on the spot, so the list keeps the ids from before the removal below.
    const auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& m : lap_details().metrics)
            out.push_back(m.id);
        return out;
    }();
    const kui::EntityId third_input = view().name_inputs.at(ids[2]).input.id();
    EXPECT_NE(view().name_inputs.at(ids[0]).input.id(), view().name_inputs.at(ids[1]).input.id());
    // Removing the first metric shifts the others down by one index. The third metric must still
    // have the same input entity, which would fail if inputs were kept by position.
    act([](LapDetailsSettings& s, auto& cx) { s.remove_metric(0, cx); });
    EXPECT_FALSE(view().name_inputs.contains(ids[0]));
    EXPECT_EQ(view().name_inputs.at(ids[2]).input.id(), third_input);
    act([](LapDetailsSettings& s, auto& cx) { s.add_metric(cx); });
    EXPECT_EQ(lap_details().metrics.back().id, ids[2] + 1) << "ids are never reused";

    ASSERT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "lap_details_metric_editor.png"));
}

TEST_F(MetricEditor, TheShownFormListsItsFieldsInOrderWithScriptArgumentsWhenDeclared) {
    // Only no_args.luau has a known argument count, and it is zero. The other script is missing
    // from the cache, and the arguments field is then shown.
    app.set_global(ScriptMetaCache{.argument_counts = {{"lib/no_args.luau", 0}}});
    struct Case {
        const char* name;
        const char* script;
        bool arguments;
    };
    const Case cases[] = {
        {"metadata not cached", "lib/p95.luau", true},
        {"declares no argument", "lib/no_args.luau", false},
    };
    for (const Case& c : cases) {
        // The better select takes the metric's direction when its state is first made.
        LapDetailsMetric metric = speed_metric(1);
        metric.aggregation =
            ScriptAggregation{.script = c.script, .name = "P95", .arguments = Json::object()};
        metric.better = BetterDirection::higher;
        // The metric already uses id 1, so the counter starts at 2. The open(0) call below adds
        // nothing and shows this metric alone.
        details = app.new_entity_with(LapDetails{.metrics = {metric},
                                                 .next_metric_id = 2,
                                                 .sort = {},
                                                 .pending_metric = {},
                                                 .skip_next_pending = false,
                                                 .persist = {}});
        open(0);
        const std::vector<std::string> all = texts();
        const std::vector<std::string> order = {"Channel",      "Column name", "Aggregation",
                                                "P95",          "Better",      "Higher is better",
                                                "Display unit", "Use global",  "Smoothness"};
        // Each search starts from the previous match, so a label that appears only earlier in the
        // scene fails. Other texts may stand between the labels.
        auto at = all.begin();
        for (const std::string& label : order) {
            at = std::find(at, all.end(), label);
            ASSERT_NE(at, all.end()) << c.name << ": " << label << " in order";
        }
        EXPECT_EQ(shows("Aggregation arguments"), c.arguments) << c.name;
    }
}

TEST_F(MetricEditor, ClickingTheAddButtonAddsAndSelectsAMetric) {
    open(1);
    // The button is found through its label, and the small offset puts the pointer inside the text
    // instead of on its corner.
    kui::Point add_at{};
    for (const kui::TextPrimitive* t : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (t->line.text() == "Add metric")
            add_at = t->origin + kui::Point{4, 4};
    // Press and release happen at the same point, which together make up a click.
    test_app.simulate_mouse_down(handle, add_at);
    test_app.simulate_mouse_up(handle, add_at);
    draw();
    EXPECT_EQ(lap_details().metrics.size(), 2u);
    EXPECT_EQ(view().selected_metric, 1u);
    EXPECT_EQ(lap_details().pending_metric, 1u);
}

}  // namespace
}  // namespace kelvanor::desk
