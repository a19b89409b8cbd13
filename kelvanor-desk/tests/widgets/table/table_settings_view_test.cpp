// The lap table's settings view in a window of its own, driven as a person's pointer and keys
// drive it: the metric tabs choose, add and remove metrics, and a script aggregation's argument
// typed into its block changes the table's metric.

#include "kelvanor-desk/widgets/table/table_settings_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/plot_page_window.hpp"
#include "support/saved_script.hpp"
#include "support/screenshot.hpp"
#include "support/tab_list_probe.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

struct Host {
    kui::Entity<widgets::TableSettingsView> view;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(kui::div().size_full().child(kui::to_any_view(view)));
    }
};

wr::PersistedTableWidget named_metrics(std::initializer_list<const char*> names) {
    wr::PersistedTableWidget table;
    for (const char* name : names) {
        wr::PersistedTableMetric metric;
        metric.name = name;
        metric.aggregations = {{wr::AggregationKind::mean}};
        table.metrics.push_back(std::move(metric));
    }
    return table;
}

// A table's settings open in a window, with the reads and the hand its metric tabs need.
struct MetricTabsWindow {
    kui::TestApp test;
    kui::App& app = test.app();
    std::optional<kui::Entity<widgets::TableView>> table;
    kui::WindowHandle handle;

    explicit MetricTabsWindow(const wr::PersistedTableWidget& saved) {
        testing::install_plot_state(app);
        table = widgets::TableView::create(app, saved);
        handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
            return Host{widgets::TableSettingsView::create(*table, w, app)};
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test.run_until_parked();
            test.draw(handle);
        }
    }
    void click(kui::Point at) {
        test.simulate_mouse_move(handle, at);
        test.simulate_mouse_down(handle, at);
        test.simulate_mouse_up(handle, at);
        settle();
    }
    std::vector<kui::Window::AccessNode> tabs() {
        return ::kelvanor::desk::testing::tabs_left_to_right(test.window(handle));
    }
    std::vector<std::string> labels() {
        std::vector<std::string> found;
        for (const auto& tab : tabs())
            found.emplace_back(tab.info.label.view());
        return found;
    }
    std::optional<std::size_t> shown() {
        const auto all = tabs();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].info.state.selected)
                return i;
        return std::nullopt;
    }
    // Chooses a tab on its left padding, clear of its remove tile.
    void choose(std::size_t tab) {
        const auto bounds = tabs().at(tab).bounds;
        click({bounds.left() + 6, bounds.center().y});
    }
    // Rests the pointer on a tab, so that its remove tile shows, and clicks the tile.
    bool remove(std::size_t tab) {
        const auto node = tabs().at(tab);
        test.simulate_mouse_move(handle, node.bounds.center());
        settle();
        const auto tile = ::kelvanor::desk::testing::remove_tile_on(test.window(handle), node);
        if (tile)
            click(*tile);
        return tile.has_value();
    }
    void add() {
        for (const auto& node : test.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Add metric")
                return click(node.bounds.center());
        ADD_FAILURE() << "no Add metric button";
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& metric : table->read(app).saved().metrics)
            found.push_back(metric.name.value_or(""));
        return found;
    }
};

TEST(TableSettingsView, TheMetricTabsChooseAddAndRemoveMetrics) {
    MetricTabsWindow w(named_metrics({"One", "Two", "Three"}));
    EXPECT_EQ(w.labels(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(w.shown(), 0U);
    w.choose(2);
    EXPECT_EQ(w.shown(), 2U);
    // A tile on a tab before the one shown takes its own metric; "Three" stays shown.
    ASSERT_TRUE(w.remove(0));
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(w.labels(), (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(w.shown(), 1U);
    // The tile of the tab shown takes it, and the one before it is shown.
    ASSERT_TRUE(w.remove(1));
    EXPECT_EQ(w.names(), std::vector<std::string>{"Two"});
    EXPECT_EQ(w.shown(), 0U);
    w.add();
    ASSERT_EQ(w.names().size(), 2U);
    EXPECT_EQ(w.shown(), 1U) << "the new metric is shown";
}

// A metric's smoothness changed while another metric is shown (an undo, the assistant) shows
// as saved once its tab is chosen again: its slider is made afresh from the saved value.
TEST(TableSettingsView, AHiddenMetricsSmoothnessShowsAsSavedWhenItsTabIsChosenAgain) {
    MetricTabsWindow w(named_metrics({"One", "Two"}));
    const auto smoothness = [&w]() -> std::optional<double> {
        for (const auto& node : w.test.window(w.handle).access_nodes())
            if (node.info.role == kui::AccessRole::slider)
                return node.info.numeric_value;
        return std::nullopt;
    };
    w.choose(1);
    ASSERT_EQ(smoothness(), 0.0);
    w.choose(0);
    w.app.update(*w.table, [](widgets::TableView& view, kui::Context<widgets::TableView>& cx) {
        wr::PersistedTableWidget edited = view.saved();
        edited.metrics[1].channel.smoothness = 0.5;
        ASSERT_TRUE(view.apply_edit(edited, cx.app()));
        cx.notify();
    });
    w.settle();
    w.choose(1);
    ASSERT_TRUE(smoothness());
    EXPECT_NEAR(*smoothness(), 0.5, 1e-6);
}

// A script the library does not hold, bound to factor = 2.
testing::SavedScriptParts scaled_script() {
    testing::SavedScriptParts script;
    script.name = "scaled";
    script.source = R"(return { kind = "aggregation", name = "scaled",
  inputs = { { name = "factor", kind = "number" } },
  init = function(inputs) return { n = 0 } end,
  on_sample = function(state, s, inputs) state.n += 1 end,
  result = function(state, inputs) return state.n * inputs.factor end })";
    script.args = {{"factor", 2.0}};
    return script;
}

wr::PersistedTableWidget scaled_table(testing::SavedScriptParts script = scaled_script()) {
    wr::PersistedTableWidget table;
    table.name = "Laps";
    wr::PersistedTableMetric metric;
    metric.channel.channel =
        telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
    metric.aggregations = {{wr::AggregationKind::mean}, {testing::saved_script(std::move(script))}};
    table.metrics.push_back(std::move(metric));
    return table;
}

const kui::TextPrimitive* text_of(kui::Window& window, std::string_view wanted) {
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == wanted)
            return text;
    return nullptr;
}

// Draws until the script's declaration has been read from its source.
void draw_settled(kui::TestApp& test, kui::WindowHandle handle) {
    for (int i = 0; i < 2; ++i) {
        test.run_until_parked();
        test.draw(handle);
    }
}

TEST(TableSettingsView, AScriptArgumentTypedInItsBlockChangesTheTablesMetric) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    testing::SavedScriptParts offset = scaled_script();
    offset.source = R"(return { kind = "aggregation", name = "scaled",
  inputs = { { name = "factor", kind = "number" }, { name = "offset", kind = "number", default = 1 } },
  init = function(inputs) return { n = 0 } end,
  on_sample = function(state, s, inputs) state.n += 1 end,
  result = function(state, inputs) return state.n * inputs.factor + inputs.offset end })";
    auto table = widgets::TableView::create(app, scaled_table(std::move(offset)));
    const auto handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
        return Host{widgets::TableSettingsView::create(table, w, app)};
    });
    draw_settled(test, handle);
    kui::Window& window = test.window(handle);
    EXPECT_TRUE(text_of(window, "offset"))
        << "a script the library lacks shows the inputs its source declares, bound or not";
    EXPECT_TRUE(testing::save_screenshot(window, app, "table_settings_missing_script.png"));
    const kui::TextPrimitive* title = text_of(window, "Aggregation arguments");
    ASSERT_TRUE(title);
    // The script's name is told under the title, beside the fields.
    const bool named_under_title =
        std::ranges::any_of(window.scene().all<kui::TextPrimitive>(), [&](const auto* text) {
            return text->line.text() == "scaled" && text->origin.y > title->origin.y &&
                   std::abs(text->origin.x - title->origin.x) < 1.0F;
        });
    EXPECT_TRUE(named_under_title);
    EXPECT_FALSE(text_of(window, "This aggregation script is not in the script library."))
        << "a script the library lacks shows its declared inputs, with no notice of its own";
    const kui::TextPrimitive* factor = text_of(window, "2");
    ASSERT_TRUE(factor);
    const kui::Point at{factor->origin.x + 20, factor->origin.y + factor->line_height / 2};
    test.simulate_mouse_down(handle, at);
    test.simulate_mouse_up(handle, at);
    ASSERT_TRUE(test.simulate_keystroke(handle, "end"));
    ASSERT_TRUE(test.simulate_keystroke(handle, "backspace"));
    ASSERT_TRUE(test.simulate_keystroke(handle, "5"));
    test.run_until_parked();
    const auto& held = table.read(app).saved().metrics[0].aggregations[1];
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&held.value);
    ASSERT_TRUE(script);
    EXPECT_EQ((*script)->args->at("factor"), 5.0);
    EXPECT_EQ(table.read(app).saved().metrics[0].aggregations.size(), 2U);
}

// Choosing a built-in in the "Add aggregation" picker adds it to the metric, as a click and as
// the keys choose it.
TEST(TableSettingsView, TheAggregationPickerAddsTheChosenBuiltIn) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    wr::PersistedTableWidget plain = scaled_table();
    plain.metrics[0].aggregations.resize(1);  // mean alone
    auto table = widgets::TableView::create(app, plain);
    const auto handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
        return Host{widgets::TableSettingsView::create(table, w, app)};
    });
    const auto settle = [&] {
        for (int i = 0; i < 2; ++i) {
            test.run_until_parked();
            test.draw(handle);
        }
    };
    const auto click_text = [&](std::string_view wanted) {
        settle();
        const kui::TextPrimitive* text = text_of(test.window(handle), wanted);
        ASSERT_TRUE(text) << wanted;
        const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
        test.simulate_mouse_down(handle, at);
        test.simulate_mouse_up(handle, at);
        settle();
    };
    const auto held = [&] { return table.read(app).saved().metrics[0].aggregations; };
    click_text("Add aggregation");
    click_text("Max");
    ASSERT_EQ(held().size(), 2U) << "a click chooses";
    EXPECT_EQ(std::get<wr::AggregationKind>(held()[1].value), wr::AggregationKind::max);
    click_text("Add aggregation");
    ASSERT_TRUE(test.simulate_keystroke(handle, "down"));
    ASSERT_TRUE(test.simulate_keystroke(handle, "enter"));
    settle();
    EXPECT_EQ(held().size(), 3U) << "the keys choose";
}

// The script of scaled_table with a channel input too, its record binding reference = Throttle.
wr::PersistedTableWidget referenced_table() {
    testing::SavedScriptParts script = scaled_script();
    script.source = R"(return { kind = "aggregation", name = "scaled",
  inputs = { { name = "factor", kind = "number" }, { name = "reference", kind = "channel" } },
  init = function(inputs) return { n = 0 } end,
  on_sample = function(state, s, inputs) state.n += 1 end,
  result = function(state, inputs) return state.n * inputs.factor end })";
    script.channels = {{"reference", telemetry::scripting::Channel(
                                         telemetry::scripting::MandatoryChannel::Throttle)}};
    return scaled_table(std::move(script));
}

TEST(TableSettingsView, AChosenChannelArgumentIsResetToAutomaticInItsBlock) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    auto table = widgets::TableView::create(app, referenced_table());
    const auto handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
        return Host{widgets::TableSettingsView::create(table, w, app)};
    });
    draw_settled(test, handle);
    kui::Window& window = test.window(handle);
    EXPECT_TRUE(text_of(window, "reference"));
    EXPECT_TRUE(text_of(window, "Throttle"));
    EXPECT_TRUE(text_of(window, "Overridden"));
    const kui::TextPrimitive* reset = text_of(window, "Reset to automatic");
    ASSERT_TRUE(reset);
    const kui::Point at{reset->origin.x + 4, reset->origin.y + reset->line_height / 2};
    test.simulate_mouse_down(handle, at);
    test.simulate_mouse_up(handle, at);
    test.run_until_parked();
    test.draw(handle);
    const auto& held = table.read(app).saved().metrics[0].aggregations[1];
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&held.value);
    ASSERT_TRUE(script);
    EXPECT_TRUE((*script)->channels->empty()) << "the argument is automatic again";
    EXPECT_EQ((*script)->args->at("factor"), 2.0) << "the numbers stay";
    EXPECT_FALSE(text_of(window, "Reset to automatic"));
}

// A metric computed by a math channel whose script reads one channel input.
wr::PersistedTableWidget boosted_table() {
    const std::string source =
        "return { name = 'boosted', inputs = { { name = 'v', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    wr::PersistedTableWidget table;
    wr::PersistedTableMetric metric;
    metric.channel.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
    metric.aggregations = {{wr::AggregationKind::mean}};
    table.metrics.push_back(std::move(metric));
    return table;
}

TEST(TableSettingsView, AMathChannelsInputIsBoundInTheMetricsChannelArguments) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    auto table = widgets::TableView::create(app, boosted_table());
    const auto handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
        return Host{widgets::TableSettingsView::create(table, w, app)};
    });
    test.draw(handle);
    kui::Window& window = test.window(handle);
    EXPECT_TRUE(text_of(window, "v")) << "the script's input is named";
    // "Not bound — channel renders empty", cut to the select's width.
    const kui::TextPrimitive* unbound = nullptr;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text().starts_with("Not bound"))
            unbound = text;
    ASSERT_TRUE(unbound);
    const kui::Point at{unbound->origin.x + 4, unbound->origin.y + unbound->line_height / 2};
    test.simulate_mouse_down(handle, at);
    test.simulate_mouse_up(handle, at);
    test.draw(handle);
    // Nothing else of the form reads "Throttle", the first choice: the list may open above the
    // select to stay in the window.
    const kui::TextPrimitive* throttle = nullptr;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Throttle")
            throttle = text;
    ASSERT_TRUE(throttle) << "the list of channels is open";
    const kui::Point choice{throttle->origin.x + 4, throttle->origin.y + throttle->line_height / 2};
    test.simulate_mouse_down(handle, choice);
    test.simulate_mouse_up(handle, choice);
    test.run_until_parked();
    const auto& channel = table.read(app).saved().metrics[0].channel.channel;
    ASSERT_TRUE(channel && channel->math());
    const auto bound = channel->math()->scripted_channel()->argument("v");
    ASSERT_TRUE(bound && bound->channel());
    EXPECT_EQ(*bound->channel(),
              telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Throttle));
}

// How many times `wanted` is drawn in the settings of `saved`.
std::size_t drawn_count(const wr::PersistedTableWidget& saved, std::string_view wanted) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    auto table = widgets::TableView::create(app, saved);
    const auto handle = test.open_window<Host>({1200, 900}, [&](kui::Window& w, auto&) {
        return Host{widgets::TableSettingsView::create(table, w, app)};
    });
    test.draw(handle);
    std::size_t count = 0;
    for (const kui::TextPrimitive* text : test.window(handle).scene().all<kui::TextPrimitive>())
        count += text->line.text() == wanted ? 1 : 0;
    return count;
}

// A metric without a name of its own is listed by its channel's label, the name its column
// takes, and its name field shows that label as its placeholder only: a label written there
// would read as a typed name.
TEST(TableSettingsView, AnEmptyColumnNameLeavesItsFieldEmpty) {
    wr::PersistedTableWidget named = scaled_table();
    named.metrics[0].name = "Fast";
    // The named metric shows its name in its list row and its name field; the unnamed one
    // shows its channel's label in both, the field's as its placeholder.
    const std::size_t named_shown = drawn_count(named, "Fast");
    EXPECT_GE(named_shown, 2u);
    EXPECT_EQ(drawn_count(scaled_table(), "Speed"), drawn_count(named, "Speed") + named_shown);
}

// What the "Column name" field of the shown metric draws: its text, or over an empty text its
// placeholder.
std::string column_name_field(kui::Window& window) {
    const kui::TextPrimitive* label = text_of(window, "Column name");
    if (label == nullptr)
        return "no Column name field";
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text != label && text->origin.x > label->origin.x &&
            std::abs(text->origin.y - label->origin.y) < label->line_height)
            return std::string(text->line.text());
    return {};
}

// An unnamed metric's name field shows what its column is called without a name: "Channel"
// without a channel, and the channel's label once one is chosen.
TEST(TableSettingsView, AnUnnamedMetricsNameFieldShowsItsChannelAsThePlaceholder) {
    MetricTabsWindow w(named_metrics({""}));
    w.app.update(*w.table, [](widgets::TableView& view, kui::Context<widgets::TableView>& cx) {
        wr::PersistedTableWidget edited = view.saved();
        edited.metrics[0].name.reset();
        ASSERT_TRUE(view.apply_edit(edited, cx.app()));
        cx.notify();
    });
    w.settle();
    kui::Window& window = w.test.window(w.handle);
    EXPECT_EQ(column_name_field(window), "Channel");
    w.app.update(*w.table, [](widgets::TableView& view, kui::Context<widgets::TableView>& cx) {
        wr::PersistedTableWidget edited = view.saved();
        edited.metrics[0].channel.channel =
            telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
        ASSERT_TRUE(view.apply_edit(edited, cx.app()));
        cx.notify();
    });
    w.settle();
    EXPECT_EQ(column_name_field(window), "Speed");
    EXPECT_FALSE(w.table->read(w.app).saved().metrics[0].name) << "the placeholder is no name";
    // A key typed into the field starts the name afresh.
    const kui::TextPrimitive* label = text_of(window, "Column name");
    ASSERT_TRUE(label);
    const kui::TextPrimitive* field = nullptr;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Speed" && std::abs(text->origin.y - label->origin.y) < 4)
            field = text;
    ASSERT_TRUE(field);
    w.click({field->origin.x + 2, field->origin.y + field->line_height / 2});
    ASSERT_TRUE(w.test.simulate_keystroke(w.handle, "x"));
    w.settle();
    EXPECT_EQ(w.table->read(w.app).saved().metrics[0].name, "x");
}

// A column name with spaces around it is listed by the name alone; its name field keeps what
// was typed.
TEST(TableSettingsView, TheMetricsListShowsAColumnNameWithoutItsSurroundingSpaces) {
    wr::PersistedTableWidget named = scaled_table();
    named.metrics[0].name = "  Fast ";
    EXPECT_EQ(drawn_count(named, "Fast"), 1u) << "the metrics list";
    EXPECT_EQ(drawn_count(named, "  Fast "), 1u) << "the name field";
}

// Each chip names its aggregation alone: the unit belongs to the table's column header.
TEST(TableSettingsView, AnAggregationChipIsTheAggregationsNameWithoutAUnit) {
    testing::SavedScriptParts script = scaled_script();
    script.unit = telemetry::scripting::AggregationResultUnit::ValueTimesSeconds;
    wr::PersistedTableWidget timed = scaled_table(std::move(script));
    timed.metrics[0].aggregations[0].value = wr::AggregationKind::integral;
    EXPECT_EQ(drawn_count(timed, "Integral"), 1u);
    EXPECT_EQ(drawn_count(timed, "Integral (s)"), 0u);
    EXPECT_EQ(drawn_count(timed, "scaled (s)"), 0u);
    EXPECT_GE(drawn_count(timed, "scaled"), 2u) << "its chip and its argument block";
}

// The chips and the gap between the editor's sections are design pixels: at a larger text size
// they grow with the text, as the rest of the form does.
TEST(TableSettingsView, TheChipsAndSectionGapsFollowTheTextSize) {
    std::optional<float> display_to_tabs_at_14;
    for (const float rem : {14.0F, 21.0F}) {
        SCOPED_TRACE(rem);
        MetricTabsWindow w(scaled_table());
        (void)w.app.update_window(
            w.handle, [&](kui::Window& window, kui::App&) { window.set_rem_size(rem); });
        w.settle();
        const float design_px = rem / 14;
        std::vector<kui::Bounds> chips;
        for (const auto& node : w.test.window(w.handle).access_nodes())
            if (node.info.role == kui::AccessRole::button &&
                (node.info.label.view() == "Mean" || node.info.label.view() == "scaled"))
                chips.push_back(node.bounds);
        ASSERT_EQ(chips.size(), 2U);
        std::ranges::sort(chips, {}, [](const kui::Bounds& b) { return b.left(); });
        EXPECT_NEAR(chips[0].size.height, 20 * design_px, 0.5F);
        EXPECT_NEAR(chips[1].left() - chips[0].right(), 4 * design_px, 0.5F) << "between chips";
        const kui::TextPrimitive* mean = text_of(w.test.window(w.handle), "Mean");
        ASSERT_TRUE(mean);
        EXPECT_NEAR(mean->origin.x - chips[0].left(), 1 + 4 * design_px, 0.5F) << "the padding";
        const auto quads = w.test.window(w.handle).scene().all<kui::QuadPrimitive>();
        const auto chip_quad = std::ranges::find_if(
            quads, [&](const kui::QuadPrimitive* q) { return q->bounds == chips[0]; });
        ASSERT_NE(chip_quad, quads.end());
        EXPECT_NEAR((*chip_quad)->radii.top_left, 4 * design_px, 0.01F);
        // From the "Display" title to the metric tabs every length is a design pixel.
        const kui::TextPrimitive* display = text_of(w.test.window(w.handle), "Display");
        ASSERT_TRUE(display);
        const float display_to_tabs = w.tabs().at(0).bounds.top() - display->origin.y;
        if (!display_to_tabs_at_14)
            display_to_tabs_at_14 = display_to_tabs;
        EXPECT_NEAR(display_to_tabs, *display_to_tabs_at_14 * design_px, 1.0F);
        if (rem > 14) {
            EXPECT_TRUE(
                testing::save_screenshot(w.test.window(w.handle), w.app, "table_settings_21.png"));
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
