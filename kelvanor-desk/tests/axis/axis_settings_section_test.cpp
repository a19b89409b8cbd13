// The axis fields of a plot's settings on a real window: typing in Min and Max, the marks of
// texts that do not fit, and the logarithmic switch with its repaired limits.

#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/axis/axis_settings_section.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::axis {
namespace {

using application::records::plot::ShowAxisGrid;
using telemetry::ConcreteUnit;
using telemetry::SpeedUnit;

// The plot settings panel as far as the section needs it: it draws again when the axis changes.
struct Panel {
    kui::Entity<TelemetryPlotAxis> axis;
    kui::Subscription redraw;
    std::optional<telemetry::ConcreteUnit> unit = std::nullopt;
    AxisRowChoice rows{};
    kui::AnyElement render(kui::Window& window, kui::Context<Panel>& cx) {
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(10))
                                 .child(render_axis_settings(axis, unit, window, cx.app(), rows)));
    }
};

struct AxisPanelWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::Entity<TelemetryPlotAxis> axis = app.new_entity_with(TelemetryPlotAxis("Speed"));
    std::optional<kui::Entity<Panel>> panel;
    kui::WindowHandle handle;

    explicit AxisPanelWindow(std::optional<telemetry::ConcreteUnit> unit = std::nullopt,
                             TelemetryPlotAxis shown = TelemetryPlotAxis("Speed"),
                             AxisRowChoice rows = {}) {
        app.update(axis, [&](TelemetryPlotAxis& held, kui::Context<TelemetryPlotAxis>&) {
            held = std::move(shown);
        });
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {700, 640};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            panel = a.new_entity<Panel>([&](kui::Context<Panel>& cx) {
                return Panel{.axis = axis,
                             .redraw = cx.observe(axis, [](Panel&, const auto&,
                                                           kui::Context<Panel>& c) { c.notify(); }),
                             .unit = unit,
                             .rows = rows};
            });
            return kui::to_any_view(*panel);
        });
        settle();
    }
    // The axis now shows `unit` (as after a change of the unit system), the rows kept.
    void show_unit(std::optional<telemetry::ConcreteUnit> unit) {
        app.update(*panel, [&](Panel& p, kui::Context<Panel>& cx) {
            p.unit = unit;
            cx.notify();
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    // The drawn nodes of a role, top to bottom.
    std::vector<kui::Bounds> nodes(kui::AccessRole role) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == role)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    // The buttons labelled `label`, top to bottom.
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    // Opens the picker'th colour picker from the top and picks the tile labelled `tile`; the
    // popover closes after the pick.
    void pick_color(std::size_t picker, std::string_view tile) {
        click(buttons("Choose color").at(picker));
        ASSERT_EQ(buttons(tile).size(), 1u) << "one popover open";
        click(buttons(tile).at(0));
        EXPECT_TRUE(buttons(tile).empty()) << "closed after the pick";
    }
    void click(kui::Bounds bounds) {
        const kui::Point centre{bounds.left() + bounds.size.width / 2,
                                bounds.top() + bounds.size.height / 2};
        test_app.simulate_mouse_down(handle, centre);
        test_app.simulate_mouse_up(handle, centre);
        settle();
    }
    // Clicks the field (0 name, 1 min, 2 max, 3 grid step) and types the keys.
    void type(std::size_t field, std::initializer_list<const char*> keys) {
        click(nodes(kui::AccessRole::text_input).at(field));
        for (const char* key : keys)
            test_app.simulate_keystroke(handle, key);
        settle();
    }
    // Clicks the field and enters `text` as an input method commits it.
    void commit(std::size_t field, std::string_view text) {
        click(nodes(kui::AccessRole::text_input).at(field));
        (void)app.update_window(handle, [&](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, text, win, a);
        });
        settle();
    }
    // The axis fields' labels stand left of this; the line rows start at the left edge.
    float label_column = 100;
    // The text drawn in the field's row.
    std::string text_of(std::size_t field) {
        const kui::Bounds bounds = nodes(kui::AccessRole::text_input).at(field);
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (const float y = line->origin.y + line->line_height / 2;
                y > bounds.top() && y < bounds.bottom() && line->origin.x > label_column &&
                line->origin.x >= bounds.left() - 24 && line->origin.x < bounds.right())
                return std::string(line->line.text());
        return {};
    }
    AxisSettings settings() { return axis.read(app).settings(); }
    // The lowest text drawn as `text` (a row of an open list lies below its field), clicked.
    void click_text(std::string_view text) {
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && (!at || line->origin.y > at->y))
                at = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
        ASSERT_TRUE(at) << text;
        click(kui::Bounds{*at, {0, 0}});
    }
    bool drawn(std::string_view text) {
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return true;
        return false;
    }
};

TEST(AxisSettingsSection, LimitsTypedInTheirFieldsReachTheAxisWhenTheyFit) {
    AxisPanelWindow w;
    ASSERT_EQ(w.nodes(kui::AccessRole::text_input).size(), 3u) << "no grid step without the grid";
    w.type(1, {"5"});
    EXPECT_FALSE(w.settings().min_auto);
    EXPECT_EQ(w.settings().min, 5.0);

    w.type(2, {"5"});
    EXPECT_TRUE(w.settings().max_auto) << "a maximum not above the minimum is refused";
    w.type(2, {"0"});
    EXPECT_EQ(w.settings().max, 50.0);
    EXPECT_FALSE(w.settings().max_auto);

    w.type(1, {"a", "b", "c"});
    EXPECT_EQ(w.settings().min, 5.0) << "text that is not a number changes nothing";
    EXPECT_EQ(w.text_of(1), "5abc") << "and stays as typed";
}

TEST(AxisSettingsSection, TheUnitIsShownInsideTheEndOfEachLimitField) {
    AxisPanelWindow w(ConcreteUnit(SpeedUnit::KilometersPerHour));
    const float slot = 200.F / 14 * w.window().rem_size();
    std::vector<kui::Bounds> units;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "km/h")
            units.push_back({line->origin, {line->line.width(), line->line_height}});
    ASSERT_EQ(units.size(), 2U) << "after Min and Max";
    for (std::size_t field : {1U, 2U}) {
        const kui::Bounds input = w.nodes(kui::AccessRole::text_input).at(field);
        EXPECT_NEAR(input.size.width, slot, 0.5F) << "the field keeps its box";
        const auto inside = std::ranges::count_if(units, [&](const kui::Bounds& unit) {
            return unit.left() >= input.left() && unit.right() <= input.right() &&
                   input.contains(unit.center());
        });
        EXPECT_EQ(inside, 1) << "field " << field;
    }
}

TEST(AxisSettingsSection, TheLogarithmicSwitchRepairsManualLimitsAndShowsThem) {
    AxisPanelWindow w;
    w.type(1, {"0"});
    w.type(2, {"1", "0"});
    ASSERT_EQ(w.settings().max, 10.0);
    w.click(w.nodes(kui::AccessRole::switch_button).at(0));
    EXPECT_TRUE(w.settings().logarithmic);
    EXPECT_EQ(w.settings().min, 0.1);
    EXPECT_EQ(w.settings().max, 10.0);
    EXPECT_EQ(w.text_of(1), "0.1");
    EXPECT_EQ(w.text_of(2), "10");

    w.click(w.nodes(kui::AccessRole::switch_button).at(0));
    EXPECT_FALSE(w.settings().logarithmic);
    EXPECT_EQ(w.settings().min, 0.1) << "turning it off repairs nothing";
}

// The switch repairs the stored limits for every axis; only a plot's editor also rewrites the
// texts, while a widget's keeps the typed 0, which the logarithmic scale then marks.
TEST(AxisSettingsSection, OnlyAPlotsLogarithmicSwitchShowsTheRepairedLimitsInTheirTexts) {
    struct Case {
        AxisEditorHost host;
        const char* min_text;
    };
    for (const Case c : {Case{AxisEditorHost::plot, "0.1"}, Case{AxisEditorHost::widget, "0"}}) {
        SCOPED_TRACE(c.min_text);
        AxisPanelWindow w(std::nullopt, TelemetryPlotAxis("Speed"), {.host = c.host});
        w.type(1, {"0"});
        w.type(2, {"1", "0"});
        w.click(w.nodes(kui::AccessRole::switch_button).at(0));
        ASSERT_TRUE(w.settings().logarithmic);
        EXPECT_EQ(w.settings().min, 0.1);
        EXPECT_EQ(w.settings().max, 10.0);
        EXPECT_EQ(w.text_of(1), c.min_text);
        EXPECT_EQ(w.text_of(2), "10");
    }
}

TEST(AxisSettingsSection, TheGridStepFieldShowsWithTheFullGridAndRefusesNonPositiveSteps) {
    AxisPanelWindow w;
    w.app.update(w.axis, [](TelemetryPlotAxis& axis, kui::Context<TelemetryPlotAxis>& cx) {
        AxisSettings settings = axis.settings();
        settings.show_grid = ShowAxisGrid::ShowGrid;
        ASSERT_TRUE(axis.apply_settings(settings, false));
        cx.notify();
    });
    w.settle();
    ASSERT_EQ(w.nodes(kui::AccessRole::text_input).size(), 4u);
    w.type(3, {"0"});
    EXPECT_FALSE(w.settings().step);
    w.type(3, {"backspace", "2", "5"});
    EXPECT_EQ(w.settings().step, 25.0);

    // A step pasted with no-break and wide spaces around it is still a number.
    w.type(3, {"secondary-a", "backspace"});
    ASSERT_FALSE(w.settings().step);
    w.commit(3, "\u00A02.5\u2003");
    EXPECT_EQ(w.settings().step, 2.5);
}

// A plot's Grid step starts in the six-decimal form of its limits; a widget's editor starts with
// the shortest text that reads back as the same step.
TEST(AxisSettingsSection, AGridStepStartsAsItsHostWritesIt) {
    const struct {
        AxisEditorHost host;
        double step;
        const char* text;
    } cases[] = {
        {AxisEditorHost::plot, 0.1 + 0.2, "0.3"},
        {AxisEditorHost::plot, 0.1234567, "0.123457"},
        {AxisEditorHost::widget, 0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TelemetryPlotAxis shown("Speed");
        AxisSettings settings = shown.settings();
        settings.show_grid = ShowAxisGrid::ShowGrid;
        settings.step = c.step;
        ASSERT_TRUE(shown.apply_settings(settings, false));
        AxisPanelWindow w(std::nullopt, std::move(shown), {.host = c.host});
        ASSERT_EQ(w.nodes(kui::AccessRole::text_input).size(), 4u);
        EXPECT_EQ(w.text_of(3), c.text);
    }
}

// With the full grid, Grid step carries the axis's unit after it as the limits do, but in a
// stint's settings, where only the limits name the unit.
TEST(AxisSettingsSection, TheGridStepNamesTheUnitExceptInAStintsSettings) {
    const struct {
        AxisEditorHost host;
        long units;
    } cases[] = {
        {AxisEditorHost::plot, 3}, {AxisEditorHost::widget, 3}, {AxisEditorHost::stint, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.host));
        TelemetryPlotAxis shown("Speed");
        AxisSettings settings = shown.settings();
        settings.show_grid = ShowAxisGrid::ShowGrid;
        ASSERT_TRUE(shown.apply_settings(settings, false));
        AxisPanelWindow w(ConcreteUnit(SpeedUnit::KilometersPerHour), std::move(shown),
                          {.host = c.host});
        const auto texts = w.window().scene().all<kui::TextPrimitive>();
        EXPECT_EQ(std::ranges::count_if(
                      texts, [](const auto* line) { return line->line.text() == "km/h"; }),
                  c.units);
    }
}

std::size_t line_count(AxisPanelWindow& w) {
    return w.settings().reference_lines.size();
}

// Inputs 3 and 4 are the first line's value and label, 5 and 6 the second's, and so on.
TEST(ReferenceLineRows, LinesAreAddedEditedAndRemovedInTheirRows) {
    AxisPanelWindow w;
    w.click(w.buttons("Add line").at(0));
    ASSERT_EQ(line_count(w), 1u);
    w.label_column = 0;
    EXPECT_EQ(w.text_of(3), "0") << "a new line stands at 0";
    w.type(3, {"home", "5"});
    EXPECT_EQ(w.settings().reference_lines[0].value, 50.0) << "typed before the 0";
    w.type(4, {"p", "i", "t"});
    EXPECT_EQ(w.settings().reference_lines[0].label, "pit");
    w.type(3, {"secondary-a", "backspace"});
    EXPECT_EQ(w.settings().reference_lines[0].value, 50.0) << "an empty value changes nothing";

    // Removing the first of three rows shows the two left, starting afresh from the axis.
    for (double value : {2.0, 3.0})
        w.app.update(w.axis, [&](TelemetryPlotAxis& axis, kui::Context<TelemetryPlotAxis>& cx) {
            ASSERT_TRUE(axis.add_reference_line(value, std::nullopt));
            cx.notify();
        });
    w.settle();
    w.click(w.buttons("Remove line").at(0));
    ASSERT_EQ(line_count(w), 2u);
    EXPECT_EQ(w.text_of(3), "2");
    EXPECT_EQ(w.text_of(5), "3");
}

// Removing a line of a widget's axis starts every field of the axis again from the stored axis:
// a name, limit and step typed but not taken show the stored ones again. A plot's fields keep
// what was typed.
TEST(ReferenceLineRows, RemovingAWidgetsLineStartsItsAxisFieldsAfresh) {
    const struct {
        AxisEditorHost host;
        bool afresh;
    } cases[] = {{AxisEditorHost::widget, true},
                 {AxisEditorHost::stint, true},
                 {AxisEditorHost::plot, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.host));
        TelemetryPlotAxis shown("Speed");
        AxisSettings settings = shown.settings();
        settings.show_grid = ShowAxisGrid::ShowGrid;
        ASSERT_TRUE(shown.apply_settings(settings, false));
        for (double value : {1.0, 2.0})
            ASSERT_TRUE(shown.add_reference_line(value, std::nullopt));
        AxisPanelWindow w(std::nullopt, std::move(shown), {.host = c.host});
        // An axis name holds at most 256 bytes.
        const std::string long_name = "Speed" + std::string(300, 'y');
        w.app.write_to_clipboard(kui::ClipboardItem{std::string(300, 'y')});
        w.type(0, {"end", "secondary-v"});
        w.type(1, {"a"});
        w.type(2, {"b"});
        w.type(3, {"0"});
        // The long name scrolls in its field: it is found by its whole text.
        const auto texts = [&] {
            return std::vector<std::string>{w.drawn(long_name) ? long_name : w.text_of(0),
                                            w.text_of(1), w.text_of(2), w.text_of(3)};
        };
        const std::vector<std::string> typed = texts();
        ASSERT_EQ(typed, (std::vector<std::string>{long_name, "a", "b", "0"}));
        ASSERT_EQ(w.settings().name, "Speed");
        w.click(w.buttons("Remove line").at(0));
        ASSERT_EQ(line_count(w), 1u);
        // The automatic limits and step show their placeholder.
        const std::vector<std::string> stored = {"Speed", "Auto", "Auto", "Auto"};
        EXPECT_EQ(texts(), c.afresh ? stored : typed);
    }
}

// The icon drawn inside `button`, or an empty path when there is none.
std::string icon_in(AxisPanelWindow& w, kui::Bounds button) {
    for (const kui::SvgPrimitive* icon : w.window().scene().all<kui::SvgPrimitive>())
        if (button.contains(icon->bounds.center()))
            return std::string(icon->path.view());
    return {};
}

TEST(ReferenceLineRows, AddLineShowsThePlusAndRemoveIsATrashIconWithItsTooltip) {
    AxisPanelWindow w;
    EXPECT_EQ(icon_in(w, w.buttons("Add line").at(0)), "icons/figma-plus.svg");
    w.click(w.buttons("Add line").at(0));
    ASSERT_EQ(line_count(w), 1u);
    ASSERT_EQ(w.buttons("Remove line").size(), 1u) << "the tooltip names the icon-only button";
    EXPECT_EQ(icon_in(w, w.buttons("Remove line").at(0)), "icons/figma-trash.svg");
    EXPECT_FALSE(w.drawn("Remove")) << "no text on the remove button";
}

TEST(ReferenceLineRows, AddLineStopsAtSixteenLines) {
    AxisPanelWindow w;
    w.app.update(w.axis, [](TelemetryPlotAxis& axis, kui::Context<TelemetryPlotAxis>& cx) {
        for (int k = 0; k < 15; ++k)
            ASSERT_TRUE(axis.add_reference_line(k, std::nullopt));
        cx.notify();
    });
    w.settle();
    w.click(w.buttons("Add line").at(0));
    EXPECT_EQ(line_count(w), 16u);
    w.click(w.buttons("Add line").at(0));
    EXPECT_EQ(line_count(w), 16u) << "the button is disabled";
    w.click(w.buttons("Remove line").at(15));
    w.click(w.buttons("Add line").at(0));
    EXPECT_EQ(line_count(w), 16u) << "enabled again after a removal";
}

TEST(AxisSettingsSection, TheColourSwatchesSetTheAxisColourIndex) {
    AxisPanelWindow w;
    EXPECT_TRUE(w.buttons("Color 4").empty()) << "the palette waits behind its button";
    w.pick_color(0, "Color 4");
    EXPECT_EQ(w.settings().color_index, 3U);
    w.pick_color(0, "Color 1");
    EXPECT_EQ(w.settings().color_index, 0U) << "the default grid colour";
}

// A colour index the palette cannot show is kept from the file, and the panel's edits of that axis
// still apply: the name, and a reference line added to it.
TEST(AxisSettingsSection, AnAxisWithAColourPastThePaletteTakesEdits) {
    PersistedTelemetryPlotAxis saved;
    saved.name = "Speed";
    saved.color_index = 12;
    saved.min_auto = true;
    saved.max_auto = true;
    AxisPanelWindow w(std::nullopt, TelemetryPlotAxis::from_persisted(saved));
    w.type(0, {"x"});
    EXPECT_EQ(w.settings().name, "Speedx");
    EXPECT_EQ(w.axis.read(w.app).to_persisted().color_index, 12U) << "written back unchanged";
    w.click(w.buttons("Add line").at(0));
    EXPECT_EQ(w.settings().reference_lines.size(), 1U);
    w.pick_color(0, "Color 3");
    EXPECT_EQ(w.settings().color_index, 2U);
}

TEST(AxisSettingsSection, TheGridChoiceBringsTheGridValuesAndStepFields) {
    AxisPanelWindow w;
    EXPECT_TRUE(w.drawn("Don't show"));
    w.click_text("Don't show");
    w.click_text("Full Grid");
    EXPECT_EQ(w.settings().show_grid, ShowAxisGrid::ShowGrid);
    EXPECT_EQ(w.nodes(kui::AccessRole::text_input).size(), 4U);
    ASSERT_EQ(w.nodes(kui::AccessRole::switch_button).size(), 2U);
    w.click(w.nodes(kui::AccessRole::switch_button).at(1));
    EXPECT_TRUE(w.settings().axis_values);

    w.click_text("Full Grid");
    w.click_text("Zero Line");
    EXPECT_EQ(w.settings().show_grid, ShowAxisGrid::ShowZeroline);
    EXPECT_EQ(w.nodes(kui::AccessRole::text_input).size(), 3U);
    EXPECT_EQ(w.nodes(kui::AccessRole::switch_button).size(), 1U);

    // The select's clear button takes the axis back to no grid.
    std::optional<kui::Bounds> clear;
    for (const kui::SvgPrimitive* icon : w.window().scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/circle-x.svg")
            clear = icon->bounds;
    ASSERT_TRUE(clear) << "a chosen grid offers its clear button";
    w.click(*clear);
    EXPECT_FALSE(w.settings().show_grid);
    EXPECT_TRUE(w.drawn("Don't show"));
}

TEST(AxisSettingsSection, AnAxisWithoutNameColourOrScaleStartsWithItsLimits) {
    AxisPanelWindow w(std::nullopt, TelemetryPlotAxis("Speed"),
                      {.heading = false, .name = false, .color = false, .logarithmic = false});
    for (const char* label : {"Axis", "Name", "Color", "Logarithmic"})
        EXPECT_FALSE(w.drawn(label)) << label;
    EXPECT_TRUE(w.drawn("Min"));
    EXPECT_TRUE(w.buttons("Choose color").empty());
    EXPECT_TRUE(w.nodes(kui::AccessRole::switch_button).empty());
    // The first field is Min now.
    w.type(0, {"5"});
    EXPECT_EQ(w.settings().min, 5.0);
    EXPECT_FALSE(w.settings().min_auto);
}

TelemetryPlotAxis axis_with_lines(std::vector<AxisReferenceLine> lines) {
    TelemetryPlotAxis axis("Speed");
    AxisSettings settings = axis.settings();
    settings.reference_lines = std::move(lines);
    EXPECT_TRUE(axis.apply_settings(settings, false));
    return axis;
}

AxisReferenceLine line_in(double value, std::string unit) {
    return {.value = value, .unit = std::move(unit), .label = {}, .color_index = {}};
}

// Inputs 3, 5, 7 are the lines' values.
TEST(ReferenceLineRows, ALineIsShownAndTypedInTheUnitTheAxisShows) {
    AxisPanelWindow w(
        ConcreteUnit(SpeedUnit::KilometersPerHour),
        axis_with_lines({line_in(10.0, "m/s"), line_in(100.0, "km/h"), line_in(5.0, "m")}));
    w.label_column = 0;
    EXPECT_EQ(w.text_of(3), "36") << "10 m/s";
    EXPECT_EQ(w.text_of(5), "100");
    EXPECT_EQ(w.text_of(7), "5") << "a unit of another kind shows its stored number";
    EXPECT_TRUE(w.drawn("km/h"));

    w.type(3, {"secondary-a", "5", "0"});
    const AxisReferenceLine typed = w.settings().reference_lines[0];
    EXPECT_EQ(typed.value, 50.0);
    EXPECT_EQ(typed.unit, "km/h") << "taken in the unit shown";
    w.type(7, {"secondary-a", "2"});
    EXPECT_EQ(w.settings().reference_lines[2].unit, "km/h");
}

// The row outlives a change of the unit the axis shows: a value typed after it is taken in the
// unit now shown beside the field.
TEST(ReferenceLineRows, AValueTypedAfterTheUnitChangesTakesTheNewUnit) {
    AxisPanelWindow w(ConcreteUnit(SpeedUnit::KilometersPerHour),
                      axis_with_lines({line_in(100.0, "km/h")}));
    w.label_column = 0;
    w.show_unit(ConcreteUnit(SpeedUnit::MilesPerHour));
    EXPECT_TRUE(w.drawn("mph"));
    w.type(3, {"secondary-a", "5", "0"});
    const AxisReferenceLine typed = w.settings().reference_lines[0];
    EXPECT_EQ(typed.value, 50.0);
    EXPECT_EQ(typed.unit, "mph");
}

TEST(ReferenceLineRows, ALineEnteredInKilometresPerHourReadsInMilesPerHour) {
    AxisPanelWindow w(ConcreteUnit(SpeedUnit::MilesPerHour),
                      axis_with_lines({line_in(100.0, "km/h")}));
    w.label_column = 0;
    EXPECT_EQ(w.text_of(3), "62.137119");
    EXPECT_EQ(w.settings().reference_lines[0].value, 100.0) << "shown, not rewritten";
}

// A widget's axis (a scatter's or a stint's) shows its lines with three decimals.
TEST(ReferenceLineRows, AWidgetAxisShowsALinesValueWithThreeDecimals) {
    AxisPanelWindow w(ConcreteUnit(SpeedUnit::MilesPerHour),
                      axis_with_lines({line_in(100.0, "km/h")}), {.host = AxisEditorHost::widget});
    w.label_column = 0;
    EXPECT_EQ(w.text_of(3), "62.137");
}

// Where the title "Reference lines" is drawn.
kui::Bounds reference_lines_title(AxisPanelWindow& w) {
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Reference lines")
            return {line->origin, {line->line.width(), line->line_height}};
    ADD_FAILURE() << "no title";
    return {};
}

// A widget's axis puts the title and "Add line" on one line: a labelled entry while there are
// no lines, then a header of the two 16 px apart over rows 8 px apart.
TEST(ReferenceLineRows, AWidgetsAxisTitlesItsLinesBesideAddLine) {
    AxisPanelWindow w(std::nullopt, TelemetryPlotAxis("Speed"), {.host = AxisEditorHost::widget});
    const auto on_title_line = [&] {
        const kui::Bounds title = reference_lines_title(w);
        const kui::Bounds add = w.buttons("Add line").at(0);
        return add.top() < title.center().y && title.center().y < add.bottom();
    };
    EXPECT_TRUE(on_title_line()) << "no lines: a labelled entry";
    EXPECT_LT(reference_lines_title(w).left(), w.label_column) << "in the labels' column";

    w.click(w.buttons("Add line").at(0));
    w.click(w.buttons("Add line").at(0));
    ASSERT_EQ(line_count(w), 2u);
    EXPECT_TRUE(on_title_line()) << "with lines: a header line";
    const float px = w.window().rem_size() / 14;
    EXPECT_NEAR(w.buttons("Add line").at(0).left() - reference_lines_title(w).right(), 16 * px,
                0.5F);
    const std::vector<kui::Bounds> removes = w.buttons("Remove line");
    ASSERT_EQ(removes.size(), 2u);
    EXPECT_GT(removes[0].top(), w.buttons("Add line").at(0).bottom()) << "rows under the header";
    EXPECT_NEAR(removes[1].top() - removes[0].bottom(), 8 * px, 0.5F);
}

// A plot's lines are a section of their own under the axis's fields, "Add line" in its title
// row and the lines' rows below it.
TEST(ReferenceLineRows, APlotsLinesAreASectionWithAddLineInItsTitleRow) {
    AxisPanelWindow w(std::nullopt, axis_with_lines({line_in(1.0, "")}));
    const kui::Bounds title = reference_lines_title(w);
    const kui::Bounds add = w.buttons("Add line").at(0);
    EXPECT_TRUE(add.top() < title.center().y && title.center().y < add.bottom())
        << "in the title row";
    EXPECT_GT(add.left(), title.right());
    EXPECT_GT(title.top(), w.nodes(kui::AccessRole::text_input).at(2).bottom())
        << "under the axis's fields";
    EXPECT_GT(w.buttons("Remove line").at(0).top(), add.bottom()) << "the rows under the title";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "plot_reference_lines_section.png"));
}

TEST(ReferenceLineRows, TheColourPositionsNameNoColourThenTheLapColours) {
    AxisPanelWindow w(std::nullopt, axis_with_lines({line_in(1.0, "")}));
    // The axis's own picker comes first, then the line's.
    w.pick_color(1, "Color 3");
    EXPECT_EQ(w.settings().reference_lines[0].color_index, 2U - 1U);
    w.pick_color(1, "Color 1");
    EXPECT_FALSE(w.settings().reference_lines[0].color_index);
    EXPECT_EQ(w.settings().color_index, 0U) << "the axis's own colour is untouched";
}

}  // namespace
}  // namespace kelvanor::desk::axis
