// The axis fields of a plot's settings on a real window: typing in Min and Max, the marks of
// texts that do not fit, and the logarithmic switch with its repaired limits.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/axis/axis_settings_section.hpp"
#include "orsolt-ui/init.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk::axis {
namespace {

using application::records::plot::ShowAxisGrid;

// The plot settings panel as far as the section needs it: it draws again when the axis changes.
struct Panel {
    kui::Entity<TelemetryPlotAxis> axis;
    kui::Subscription redraw;
    kui::AnyElement render(kui::Window& window, kui::Context<Panel>& cx) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(render_axis_settings(axis, std::nullopt, window, cx.app())));
    }
};

struct AxisPanelWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::Entity<TelemetryPlotAxis> axis = app.new_entity_with(TelemetryPlotAxis("Speed"));
    kui::WindowHandle handle;

    AxisPanelWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {500, 400};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity<Panel>([&](kui::Context<Panel>& cx) {
                return Panel{
                    .axis = axis,
                    .redraw = cx.observe(
                        axis, [](Panel&, const auto&, kui::Context<Panel>& c) { c.notify(); })};
            }));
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
    w.type(3, {"5"});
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
    w.click(w.buttons("Remove").at(0));
    ASSERT_EQ(line_count(w), 2u);
    EXPECT_EQ(w.text_of(3), "2");
    EXPECT_EQ(w.text_of(5), "3");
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
    w.click(w.buttons("Remove").at(15));
    w.click(w.buttons("Add line").at(0));
    EXPECT_EQ(line_count(w), 16u) << "enabled again after a removal";
}

}  // namespace
}  // namespace kelvanor::desk::axis
