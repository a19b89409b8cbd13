// Widgets squeezed side by side in one row keep their texts apart and inside their panels: the
// events table's header, the value widget's number and title, the histogram's axis labels, the
// lap table's metric header and the stint's lap labels; a chart without its channel writes
// nothing over its empty plot.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace rec = application::records;

// The recording has no g-forces, so the scatter has no point to draw.
constexpr std::string_view narrow_row_document = R"({
  "name": "Narrow",
  "layout": {"column_widths_rems": [20.0, 40.0, 20.0],
             "files_collapsed": true, "video_collapsed": true},
  "rows": [
    {"type": "widgets", "row": {"height": 1.0, "widgets": [
      {"type": "scatter", "widget": {"width": 1.0, "name": "G-Forces",
        "x_channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "y_channel": {"channel": {"Mandatory": "LongitudinalG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "x_min": 0.0, "x_max": 1.0, "x_min_auto": true, "x_max_auto": true,
        "y_min": 0.0, "y_max": 1.0, "y_min_auto": true, "y_max_auto": true,
        "aspect_ratio": "square", "show_grid": "ShowGrid",
        "point_opacity": 0.5, "point_radius": 1.0, "current_radius": 5.0}},
      {"type": "value", "widget": {"width": 1.0, "name": "Speed", "aggregation": "current",
        "channel": {"channel": {"Base": "Speed"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true}}},
      {"type": "events", "widget": {"width": 1.0}}
    ]}}
  ]
})";

struct TextBox {
    std::string text;
    kui::Bounds bounds;
};

bool overlap(const kui::Bounds& a, const kui::Bounds& b) {
    constexpr float slack = 0.5F;
    return a.left() + slack < b.right() && b.left() + slack < a.right() &&
           a.top() + slack < b.bottom() && b.top() + slack < a.bottom();
}

// A row too short for every line may cut the last ones at its foot, never the first ones.
bool inside(const kui::Bounds& inner, const kui::Bounds& outer) {
    constexpr float slack = 0.5F;
    return inner.left() + slack >= outer.left() && inner.right() <= outer.right() + slack &&
           inner.top() + slack >= outer.top();
}

struct NarrowRow : ::testing::TestWithParam<float> {
    traces::test::RealLaps run = traces::test::vbo_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;
    kui::WindowHandle handle;

    void SetUp() override {
        ASSERT_FALSE(run.laps.empty());
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, {run.laps.front()});
        auto record =
            application::read_text_value<application::Record<rec::pages::PersistedTelemetryPage>>(
                document());
        ASSERT_TRUE(record.has_value()) << record.error();
        const auto page = TelemetryPage::from_persisted(std::move(*record), app);
        handle = testing::open_plot_page_window(app, page, {GetParam(), 200});
        testing::draw_until_traces_settle(test_app, handle, page);
        for (int i = 0; i < 100; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    virtual std::string_view document() const { return narrow_row_document; }
    kui::Window& window() { return test_app.window(handle); }
    std::optional<kui::Bounds> card(std::string_view label) {
        for (const auto& node : window().access_nodes())
            if (node.info.label.view() == label)
                return node.bounds;
        return std::nullopt;
    }
    std::vector<TextBox> texts_in(const kui::Bounds& area) {
        std::vector<TextBox> out;
        for (const kui::TextPrimitive* t : window().scene().all<kui::TextPrimitive>()) {
            const kui::Bounds b{t->origin, {t->line.width(), t->line_height}};
            const kui::Point centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
            if (area.contains(centre) && !t->line.text().empty())
                out.push_back({std::string(t->line.text()), b});
        }
        return out;
    }
};

TEST_P(NarrowRow, EveryWidgetsTextsStayApartAndInsideItsPanel) {
    EXPECT_TRUE(testing::save_screenshot(
        window(), app, "narrow_widgets_" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    for (const std::string_view name : {"G-Forces", "Speed", "0 events"}) {
        SCOPED_TRACE(name);
        const auto panel = card(name);
        ASSERT_TRUE(panel.has_value()) << "the widget is drawn";
        const std::vector<TextBox> texts = texts_in(*panel);
        ASSERT_FALSE(texts.empty());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(inside(texts[i].bounds, *panel)) << '"' << texts[i].text << "\" is cut";
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(overlap(texts[i].bounds, texts[j].bounds))
                    << '"' << texts[i].text << "\" lies over \"" << texts[j].text << '"';
        }
    }
}

TEST_P(NarrowRow, TheEventsTableHeadsEachColumnOnOneLine) {
    const auto panel = card("0 events");
    ASSERT_TRUE(panel.has_value());
    std::vector<TextBox> heads;
    for (const TextBox& t : texts_in(*panel))
        if (t.text.rfind("Time", 0) == 0 || t.text.rfind("Ev", 0) == 0 ||
            t.text.rfind("Message", 0) == 0 || t.text.rfind("Value", 0) == 0)
            heads.push_back(t);
    ASSERT_EQ(heads.size(), 3U) << "Time, Event / Message and Value, one line each";
    for (const TextBox& t : heads)
        EXPECT_FLOAT_EQ(t.bounds.top(), heads.front().bounds.top()) << t.text;
}

TEST_P(NarrowRow, TheValueKeepsAMarginFromItsPanelsBorder) {
    const auto panel = card("Speed");
    ASSERT_TRUE(panel.has_value());
    bool found = false;
    for (const TextBox& t : texts_in(*panel)) {
        if (t.text.find("km/h") == std::string::npos)
            continue;
        found = true;
        EXPECT_GE(t.bounds.left(), panel->left() + 4.0F) << t.text;
        EXPECT_LE(t.bounds.right(), panel->right() - 4.0F) << t.text;
    }
    EXPECT_TRUE(found) << "the speed is shown with its unit";
}

// A number loses no digit to the widget's width: the type shrinks instead.
TEST_P(NarrowRow, TheValuesNumberKeepsEveryDigit) {
    const auto panel = card("Speed");
    ASSERT_TRUE(panel.has_value());
    bool found = false;
    for (const TextBox& t : texts_in(*panel)) {
        if (t.text.find_first_of("0123456789") == std::string::npos)
            continue;
        found = true;
        EXPECT_EQ(t.text.find("\u2026"), std::string::npos) << '"' << t.text << "\" is cut";
        EXPECT_GE(t.bounds.left(), panel->left()) << t.text;
        EXPECT_LE(t.bounds.right(), panel->right()) << t.text;
    }
    EXPECT_TRUE(found) << "the speed is shown";
}

// As wide as a row of five in a common window, and narrower still.
INSTANTIATE_TEST_SUITE_P(Widths, NarrowRow, ::testing::Values(620.0F, 520.0F, 440.0F));

// The scatter beside a histogram of a channel the recording lacks as well.
constexpr std::string_view blank_charts_document = R"({
  "name": "Blank",
  "layout": {"column_widths_rems": [20.0, 40.0, 20.0],
             "files_collapsed": true, "video_collapsed": true},
  "rows": [
    {"type": "widgets", "row": {"height": 1.0, "widgets": [
      {"type": "scatter", "widget": {"width": 1.0, "name": "G-Forces",
        "x_channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "y_channel": {"channel": {"Mandatory": "LongitudinalG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                      "show_value": true},
        "x_min": 0.0, "x_max": 1.0, "x_min_auto": true, "x_max_auto": true,
        "y_min": 0.0, "y_max": 1.0, "y_min_auto": true, "y_max_auto": true,
        "aspect_ratio": "square", "show_grid": "ShowGrid",
        "point_opacity": 0.5, "point_radius": 1.0, "current_radius": 5.0}},
      {"type": "histogram", "widget": {"width": 1.0, "name": "Lateral",
        "channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true},
        "mode": "interleaved", "weight": "sample_count", "value_min": 0.0, "value_max": 1.0,
        "value_min_auto": true, "value_max_auto": true, "buckets": 20}}
    ]}}
  ]
})";

struct BlankChartsRow : NarrowRow {
    std::string_view document() const override { return blank_charts_document; }
};

// A chart with no values to draw is an empty plot: nothing is written over it, only its title
// above it.
TEST_P(BlankChartsRow, AChartWithoutItsChannelDrawsNoTextUnderItsTitle) {
    for (const std::string_view name : {"G-Forces", "Lateral"}) {
        SCOPED_TRACE(name);
        const auto panel = card(name);
        ASSERT_TRUE(panel.has_value()) << "the widget is drawn";
        for (const TextBox& t : texts_in(*panel))
            EXPECT_LT(t.bounds.top(), panel->top() + 24.0F) << '"' << t.text << "\" is drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlankChartsRow, ::testing::Values(620.0F, 330.0F));

// A track map coloured by a channel the recording lacks, beside the value and the events.
constexpr std::string_view blank_map_document = R"({
  "name": "Narrow map",
  "layout": {"column_widths_rems": [20.0, 40.0, 20.0],
             "files_collapsed": true, "video_collapsed": true},
  "rows": [
    {"type": "widgets", "row": {"height": 1.0, "widgets": [
      {"type": "track_map", "widget": {"width": 1.0, "name": "G-Forces", "color_mode": "channel",
        "channel_layout": "multiple",
        "channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true},
        "palette": "sequential", "palette_inverted": false, "logarithmic": false,
        "value_min": 0.0, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
        "following_car": false, "satellite_visible": false, "show_legend": false,
        "channel_line_width": 6.0}},
      {"type": "value", "widget": {"width": 1.0, "name": "Speed", "aggregation": "current",
        "channel": {"channel": {"Base": "Speed"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true}}},
      {"type": "events", "widget": {"width": 1.0}}
    ]}}
  ]
})";

// Narrower still, as one of five widgets on a page squeezed beside the video: a map without its
// channel's values colours no lap, with nothing written over it, only its title above it.
struct NarrowestRow : NarrowRow {
    std::string_view document() const override { return blank_map_document; }
};

TEST_P(NarrowestRow, AMapWithoutItsChannelDrawsNoTextUnderItsTitle) {
    EXPECT_TRUE(testing::save_screenshot(
        window(), app,
        "narrowest_widgets_" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    const auto panel = card("G-Forces");
    ASSERT_TRUE(panel.has_value()) << "the widget is drawn";
    for (const TextBox& t : texts_in(*panel))
        EXPECT_LT(t.bounds.top(), panel->top() + 24.0F) << '"' << t.text << "\" is drawn";
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowestRow, ::testing::Values(330.0F, 270.0F, 200.0F, 150.0F));

// Whether a drawn line shows the word, whole or cut with an ellipsis at its end.
bool shows_word(const std::string& line, const std::string& word) {
    constexpr std::string_view ellipsis = "\u2026";
    if (line == word)
        return true;
    return line.ends_with(ellipsis) &&
           word.starts_with(line.substr(0, line.size() - ellipsis.size()));
}

// Narrower than the number and its unit side by side: the value breaks between its number and its
// unit only, never inside "km/h"; a word wider than the widget on its own is cut at its end.
struct NarrowValue : NarrowRow {};

TEST_P(NarrowValue, TheValueBreaksOnlyBetweenNumberAndUnit) {
    const auto panel = card("Speed");
    ASSERT_TRUE(panel.has_value());
    std::vector<std::string> lines;
    for (const TextBox& t : texts_in(*panel))
        if (t.bounds.top() > panel->top() + 24.0F)
            lines.push_back(t.text);
    ASSERT_FALSE(lines.empty());
    const std::string number = lines[0].substr(0, lines[0].find(' '));
    EXPECT_NE(number.find_first_of("0123456789"), std::string::npos) << lines[0];
    EXPECT_EQ(number.find("\u2026"), std::string::npos) << "the number is whole: " << lines[0];
    const bool one_line = lines.size() == 1 && lines[0] == number + " km/h";
    const bool two_lines = lines.size() == 2 && shows_word(lines[1], "km/h");
    EXPECT_TRUE(one_line || two_lines)
        << "drawn as \"" << lines.front() << "\" and " << lines.size() - 1 << " more, last \""
        << lines.back() << '"';
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowValue,
                         ::testing::Values(760.0F, 700.0F, 440.0F, 380.0F, 330.0F));

// A stint, a histogram (in mph, whose unit has a descender), a value widget and a lap table side
// by side, over the laps of a synthetic circuit. The table comes last: its columns, scrolled
// under its own card's clip, run on past its edge, where no other widget's texts are.
constexpr std::string_view chart_row_document = R"({
  "name": "Charts",
  "layout": {"column_widths_rems": [20.0, 40.0, 20.0],
             "files_collapsed": true, "video_collapsed": true},
  "rows": [
    {"type": "widgets", "row": {"height": 1.0, "widgets": [
      {"type": "stint", "widget": {"width": 1.0, "name": "Stint", "axes": [{"channels": [
        {"channel": {"channel": {"Base": "Speed"}, "display_unit_override": null,
                     "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                     "show_value": true}}]}]}},
      {"type": "histogram", "widget": {"width": 1.0, "name": "Histogram",
        "channel": {"channel": {"Base": "Speed"},
                    "display_unit_override": {"Speed": "MilesPerHour"},
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true},
        "mode": "interleaved", "weight": "sample_count", "value_min": 0.0, "value_max": 1.0,
        "value_min_auto": true, "value_max_auto": true, "buckets": 20}},
      {"type": "value", "widget": {"width": 1.0, "name": "Speed", "aggregation": "mean",
        "channel": {"channel": {"Base": "Speed"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid",
                    "show_value": true}}},
      {"type": "table", "widget": {"width": 1.0, "name": "Laps", "metrics": [
        {"channel": {"channel": {"Base": "Speed"}, "fill_opacity": 0, "smoothness": 0,
                     "line_style": "Solid", "show_value": false},
         "aggregations": ["mean"]}]}}
    ]}}
  ]
})";

// A painted line's box: the painter centres the font's ascent and descent in it, so a box inside
// its chart keeps the descenders inside too.
kui::Bounds line_box(const kui::TextPrimitive& t) {
    return {t.origin, {t.line.width(), t.line_height}};
}

// Whether a box enters one of the two squares at the foot of a card where its rounded corners
// (8 px at the default rem) cut what is painted.
bool in_lower_corner(const kui::Bounds& box, const kui::Bounds& card) {
    constexpr float corner_px = 8.0F;
    return box.bottom() > card.bottom() - corner_px &&
           (box.left() < card.left() + corner_px || box.right() > card.right() - corner_px);
}

struct NarrowChartRow : ::testing::TestWithParam<float> {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<FilesPanel>> panel;
    std::optional<kui::Entity<LoadedOuting>> outing;
    kui::WindowHandle handle;

    void SetUp() override {
        namespace tt = telemetry::testing;
        const tt::CircuitSpec spec;
        tt::OutingBuilder builder(spec, 10.0);
        const double lap_s = 30.0;
        builder.drive(8 * lap_s + 10.0, lap_s);
        const telemetry::FileHandle file = builder.build();
        std::vector<telemetry::LapPtr> laps;
        for (telemetry::Lap& lap :
             telemetry::LapDetector::from_track(file, tt::make_circuit_track(spec))
                 .detect_all_laps())
            laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
        ASSERT_GE(laps.size(), 3U);
        testing::install_plot_state(app);
        panel = create_files_panel(app);
        outing = testing::select_recorded_laps(app, laps);
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        auto record =
            application::read_text_value<application::Record<rec::pages::PersistedTelemetryPage>>(
                chart_row_document);
        ASSERT_TRUE(record.has_value()) << record.error();
        const auto page = TelemetryPage::from_persisted(std::move(*record), app);
        handle = testing::open_plot_page_window(app, page, {GetParam(), 400});
        testing::draw_until_traces_settle(test_app, handle, page);
        for (int i = 0; i < 100; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    kui::Window& window() { return test_app.window(handle); }
    // The widget card of that title, or the node of that label inside it.
    std::optional<kui::Bounds> node(std::string_view label, float min_height = 0.0F) {
        for (const auto& n : window().access_nodes())
            if (n.info.label.view() == label && n.bounds.size.height >= min_height)
                return n.bounds;
        return std::nullopt;
    }
    std::optional<kui::Bounds> card(std::string_view title) { return node(title, 100.0F); }
    // The lines a widget paints: begun inside its card.
    std::vector<const kui::TextPrimitive*> texts_in(const kui::Bounds& area) {
        std::vector<const kui::TextPrimitive*> out;
        for (const kui::TextPrimitive* t : window().scene().all<kui::TextPrimitive>()) {
            const kui::Bounds b{t->origin, {t->line.width(), t->line_height}};
            if (area.contains({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}) &&
                b.left() >= area.left() && !t->line.text().empty())
                out.push_back(t);
        }
        return out;
    }
};

// The value labels under the plot keep their descenders ("mph") inside the chart and out of the
// card's rounded corners, and no two labels of the chart cover each other.
TEST_P(NarrowChartRow, TheHistogramsLabelsLieWholeInsideTheirChart) {
    EXPECT_TRUE(testing::save_screenshot(
        window(), app, "narrow_charts_" + std::to_string(static_cast<int>(GetParam())) + ".png"));
    const auto histogram = card("Histogram");
    ASSERT_TRUE(histogram.has_value());
    const std::vector<const kui::TextPrimitive*> texts = texts_in(*histogram);
    ASSERT_FALSE(texts.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const kui::Bounds box = line_box(*texts[i]);
        const std::string text(texts[i]->line.text());
        EXPECT_TRUE(inside(box, *histogram) && box.bottom() <= histogram->bottom())
            << '"' << text << "\" reaches " << box.bottom() << ", the chart ends at "
            << histogram->bottom();
        EXPECT_FALSE(in_lower_corner(box, *histogram)) << '"' << text << "\" is in a corner";
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(overlap(box, line_box(*texts[j])))
                << '"' << text << "\" lies over \"" << texts[j]->line.text() << '"';
    }
}

// The metric's header cell is as wide as its label: in a widget narrower than the table the
// columns scroll, so the label is cut only by the widget's edge, never by its own cell.
TEST_P(NarrowChartRow, TheLapTablesMetricHeaderFitsItsColumn) {
    const auto column = node("table-sort-metric-0");
    ASSERT_TRUE(column.has_value()) << "the metric column is drawn";
    bool found = false;
    for (const kui::TextPrimitive* t : window().scene().all<kui::TextPrimitive>()) {
        if (t->line.text() != "Speed (km/h)")
            continue;
        found = true;
        EXPECT_GE(t->origin.x, column->left()) << "the label starts in its column";
        EXPECT_LE(t->origin.x + t->line.width(), column->right()) << "and ends in it";
    }
    EXPECT_TRUE(found) << "the header names the channel and its unit, whole";
}

// The stint's lap labels, above the traces and along its x axis, never cover each other: along
// the track, the time and the distance.
TEST_P(NarrowChartRow, TheStintsLapLabelsStayApart) {
    for (const CursorAxis axis :
         {CursorAxis::track_distance, CursorAxis::time, CursorAxis::distance}) {
        SCOPED_TRACE(static_cast<int>(axis));
        app.update(app.global<CursorEntity>().entity,
                   [&](CursorState& c, CursorContext& cx) { set_axis(c, cx, axis); });
        for (int i = 0; i < 100; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        const auto stint = card("Stint");
        ASSERT_TRUE(stint.has_value());
        const std::vector<const kui::TextPrimitive*> texts = texts_in(*stint);
        std::size_t numbers = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string text(texts[i]->line.text());
            numbers += text.find_first_not_of("0123456789") == std::string::npos ? 1 : 0;
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(overlap(line_box(*texts[i]), line_box(*texts[j])))
                    << '"' << text << "\" lies over \"" << texts[j]->line.text() << '"';
        }
        EXPECT_GE(numbers, 1U) << "at least one lap is labelled by its number";
    }
}

// The lap numbers along the stint's foot lie whole inside its card, clear of its rounded lower
// corners.
TEST_P(NarrowChartRow, TheStintsLapAxisLabelsClearTheCardsFoot) {
    const auto stint = card("Stint");
    ASSERT_TRUE(stint.has_value());
    std::size_t numbers = 0;
    for (const kui::TextPrimitive* t : texts_in(*stint)) {
        const kui::Bounds box = line_box(*t);
        if (box.top() < stint->top() + stint->size.height / 2)
            continue;  // the labels above the traces and the value axis
        ++numbers;
        const std::string text(t->line.text());
        EXPECT_LE(box.bottom(), stint->bottom())
            << '"' << text << "\" ends at " << box.bottom() << ", the card at " << stint->bottom();
        EXPECT_FALSE(in_lower_corner(box, *stint)) << '"' << text << "\" is in a corner";
    }
    EXPECT_GE(numbers, 1U) << "the lap axis is labelled";
}

// Columns cut by the widget's edge show the bar that scrolls them, also with the pointer away:
// the cut reads as columns out of view, not as values missing digits.
TEST_P(NarrowChartRow, ATablesCutColumnsShowTheirScrollbar) {
    const auto table = card("Laps");
    ASSERT_TRUE(table.has_value());
    const auto metric = node("table-sort-metric-0");
    ASSERT_TRUE(metric.has_value());
    const bool cut = metric->right() > table->right();
    bool bar = false;
    for (const kui::QuadPrimitive* q : window().scene().all<kui::QuadPrimitive>()) {
        const kui::Bounds& b = q->bounds;
        if (b.size.height >= 2.0F && b.size.height <= 12.0F && b.size.width >= 16.0F &&
            b.size.width < table->size.width && b.left() >= table->left() &&
            b.right() <= table->right() && b.bottom() <= table->bottom() &&
            b.bottom() >= table->bottom() - 14.0F && q->background && q->background->a > 0.0F)
            bar = true;
    }
    EXPECT_EQ(bar, cut) << (cut ? "the cut columns have no scrollbar" : "a bar with nothing cut");
}

// Beside the hidden actions (a button each, or the one menu button of a narrow header) the
// title keeps the rest of the header: "Speed" stays whole down to a card of about 110 px.
TEST_P(NarrowChartRow, TheValueWidgetsTitleStaysWholeBesideItsActions) {
    const auto value = card("Speed");
    ASSERT_TRUE(value.has_value());
    std::vector<std::string> titles;
    for (const kui::TextPrimitive* t : texts_in(*value))
        if (t->origin.y < value->top() + 40.0F)
            titles.emplace_back(t->line.text());
    EXPECT_EQ(titles, std::vector<std::string>{"Speed"})
        << "in a card " << value->size.width << " px wide";
}

// Rows of four in windows from a common width down to cards of about 110 px.
INSTANTIATE_TEST_SUITE_P(Widths, NarrowChartRow,
                         ::testing::Values(1920.0F, 900.0F, 800.0F, 700.0F, 600.0F, 500.0F));

}  // namespace
}  // namespace kelvanor::desk
