/*
 * Drives the settings dialog in a test window through mouse and key events and checks that its row
 * controls, the stored settings and the page's flags agree. The helpers share one path: a frame is
 * drawn, its accessibility nodes are copied out, and a click goes to the middle of a node. The
 * window then settles before anything is read again. Nodes are snapshots of one frame, so the
 * tests look them up afresh after a click instead of trusting the earlier copies.
 */
#include "settings/settings_row_controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/settings/settings_pages.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "settings/settings_window_fixture.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using testing::SettingsWindowFixture;
using AccessNode = kui::Window::AccessNode;

// The nodes of the last frame with this role, in drawing order.
std::vector<AccessNode> nodes_of(SettingsWindowFixture& f, kui::AccessRole role) {
    // The window's nodes belong to its last frame, so a frame is drawn first; without it a change
    // made since the previous draw would be missed. The nodes are copied into the result, which
    // therefore outlives later frames.
    f.test_app.draw(f.handle);
    std::vector<AccessNode> found;
    for (const AccessNode& node : f.window().access_nodes())
        if (node.info.role == role)
            found.push_back(node);
    return found;
}

// The whole label has to match, and of several nodes with the same role and label the first drawn
// wins. Looking up a node draws a frame, as nodes_of does.
std::optional<AccessNode> node_of(SettingsWindowFixture& f, kui::AccessRole role,
                                  std::string_view label) {
    for (const AccessNode& node : nodes_of(f, role))
        if (node.info.label.view() == label)
            return node;
    return std::nullopt;
}

// Scrolls the settings page, as the wheel would, until the node lies inside it.
AccessNode revealed(SettingsWindowFixture& f, const AccessNode& node) {
    // The view is used without a check, so the settings dialog must be open by now.
    const SettingsViewRef view = settings_view_of(f.window(), f.app);
    const kui::Bounds page = view->page_scroll.bounds();
    const kui::Point offset = view->page_scroll.offset();
    if (node.bounds.origin.y >= page.origin.y && node.bounds.bottom() <= page.bottom())
        return node;
    // The offset falls as the content moves up. With the page ending at 600 and the node at 700,
    // the offset changes by -100 and the node's lower edge meets the page's. A node above the page
    // gets a positive change and also ends up at the lower edge.
    view->page_scroll.set_offset({offset.x, offset.y + page.bottom() - node.bounds.bottom()});
    f.test_app.draw(f.handle);
    // The key finds the same node in the new frame, whose bounds are where it stands after
    // scrolling; the old bounds would send a click to the wrong place.
    for (const AccessNode& moved : f.window().access_nodes())
        if (moved.key == node.key)
            return moved;
    return node;
}

// The pointer is moved there before the press, as a real mouse would be. Settling afterwards runs
// the work the click started and draws its outcome, so callers can read nodes and settings at
// once.
void click_at(SettingsWindowFixture& f, kui::Point at) {
    f.test_app.simulate_mouse_move(f.handle, at);
    f.test_app.simulate_mouse_down(f.handle, at);
    f.test_app.simulate_mouse_up(f.handle, at);
    f.settle();
}

// The element id of the control the window draws for the row.
std::optional<kui::ElementId> control_id(SettingsWindowFixture& f, const SettingsViewRef& view,
                                         SettingRow row) {
    // The control exists only inside the update callback, so its id is copied out. It stays empty
    // when the row has no control to draw.
    std::optional<kui::ElementId> id;
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        if (auto control = settings_row_control(row, view, w, a))
            id = control->control.get()->element_id();
    });
    return id;
}

TEST(SettingsRowControls, EachSettingsControlCarriesTheIdOfItsSetting) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    ASSERT_TRUE(view);
    struct Case {
        SettingRow row;
        const char* id;
    };
    const Case cases[] = {
        {SettingRow::FontSize, "font-size"},
        {SettingRow::ColorVision, "color-vision"},
        {SettingRow::PlotWheel, "plot-wheel"},
        {SettingRow::AssistantAccess, "assistant-access"},
        {SettingRow::UpdateChannel, "update-channel"},
        {SettingRow::UnitSystem, "unit-system"},
        {SettingRow::CarWidth, "car-width"},
        {SettingRow::GpsOffsetX, "gps-offset-x"},
        {SettingRow::GpsOffsetY, "gps-offset-y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // An empty optional equals no id, so a row without a control fails here just as a wrong id
        // does.
        EXPECT_EQ(control_id(f, view, c.row), kui::ElementId(c.id));
    }
}

// The wheel and the unit system are radio buttons, one checked, and a click on the other one
// stores it; assistant access is a switch that a click turns on and off.
TEST(SettingsRowControls, TheWheelAndUnitsAreRadioChoicesAndAssistantAccessIsASwitch) {
    // Both radio cases run in one window, so their choices add up and the stored settings can be
    // read once after the loop.
    SettingsWindowFixture f;
    f.open();
    struct Case {
        const char* page;
        const char* current;
        const char* other;
    };
    const Case cases[] = {
        {"Keyboard shortcuts", "Zoom", "Scroll"},
        {"Units", "Metric", "Imperial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(f.click_text(c.page));
        const auto current = node_of(f, kui::AccessRole::radio_button, c.current);
        const auto other = node_of(f, kui::AccessRole::radio_button, c.other);
        // The test stops here if either button is missing, because the lines below dereference
        // both.
        ASSERT_TRUE(current && other);
        EXPECT_TRUE(current->info.state.selected);
        EXPECT_FALSE(other->info.state.selected);
        click_at(f, revealed(f, *other).bounds.center());
        // The nodes are looked up again because the earlier copies still hold the state from
        // before the click. Both buttons are checked, so a choice that left two of them selected
        // would fail.
        EXPECT_TRUE(node_of(f, kui::AccessRole::radio_button, c.other)->info.state.selected);
        EXPECT_FALSE(node_of(f, kui::AccessRole::radio_button, c.current)->info.state.selected);
    }
    const AppSettings chosen = read_app_settings(f.app);
    EXPECT_EQ(chosen.plot_wheel, PlotWheel::Scroll);
    EXPECT_EQ(chosen.unit_set, UnitSet::Imperial);

    ASSERT_TRUE(f.click_text("AI assistants"));
    const auto switches = nodes_of(f, kui::AccessRole::switch_button);
    // The clicks below take the switch at index 0, which is clear only while this page has a
    // single switch.
    ASSERT_EQ(switches.size(), 1U) << "assistant access alone";
    EXPECT_EQ(switches[0].info.state.toggled, kui::Toggled::off);
    // The switch starts off, so the first click has to store true and the second false, which
    // covers both directions.
    for (const bool allowed : {true, false}) {
        click_at(f, nodes_of(f, kui::AccessRole::switch_button).at(0).bounds.center());
        EXPECT_EQ(read_app_settings(f.app).assistant_access, allowed);
        EXPECT_EQ(nodes_of(f, kui::AccessRole::switch_button).at(0).info.state.toggled,
                  allowed ? kui::Toggled::on : kui::Toggled::off);
    }
}

// The page's sectors bar and its timeline events are switches under the page's own ids; a click
// turns the page's flag over and the switch shows it.
TEST(SettingsRowControls, ThePagesSectorsAndEventsAreSwitchesThatTurnThePagesFlags) {
    // The window is built with telemetry pages here, since the two rows act on flags that such a
    // page holds.
    SettingsWindowFixture f(true);
    const SettingsViewRef view = f.open(SettingsTab::page);
    EXPECT_EQ(control_id(f, view, SettingRow::PageSectors), kui::ElementId("page-sectors"));
    EXPECT_EQ(control_id(f, view, SettingRow::PageShowEvents), kui::ElementId("page-show-events"));
    // The entity is kept beyond the callback, so the page's flags can be read straight from the
    // page after each click, independently of what the switch shows.
    std::optional<kui::Entity<TelemetryPage>> page;
    (void)f.app.update_window(
        f.handle, [&](kui::Window& w, kui::App& a) { page = shown_telemetry_page(*view, w, a); });
    ASSERT_TRUE(page);
    struct Case {
        const char* name;
        std::size_t index;  // in page order
        std::function<bool(const TelemetryPage&)> flag;
    };
    const Case cases[] = {
        {"sectors bar", 0, [](const TelemetryPage& p) { return p.show_sectors; }},
        {"timeline events", 1, [](const TelemetryPage& p) { return p.events.show_markers; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two turns take the flag away from its starting value and back, so both directions are
        // tested whatever the default is. The second turn's check of the switch also proves that
        // the first click was drawn.
        for (int turn = 0; turn < 2; ++turn) {
            const bool before = c.flag(page->read(f.app));
            // The switches are fetched on each turn because scrolling to one moves the bounds that
            // the next click needs.
            const auto switches = nodes_of(f, kui::AccessRole::switch_button);
            ASSERT_EQ(switches.size(), 2U);
            EXPECT_EQ(switches[c.index].info.state.toggled,
                      before ? kui::Toggled::on : kui::Toggled::off);
            click_at(f, revealed(f, switches[c.index]).bounds.center());
            EXPECT_EQ(c.flag(page->read(f.app)), !before);
        }
    }
}

// Reads the stored value in metres. A row other than CarWidth or GpsOffsetX is taken as the Y
// offset, so a new geometry row needs its own branch here and in field_index.
double geometry_of(SettingRow row, const kui::App& app) {
    const SatelliteViewSettings geometry = read_app_settings(app).satellite_view;
    if (row == SettingRow::CarWidth)
        return geometry.car_width_m;
    return row == SettingRow::GpsOffsetX ? geometry.gps_sensor_offset_x_m
                                         : geometry.gps_sensor_offset_y_m;
}

// The Vehicle page's spin buttons in page order: car width, offset X, offset Y.
std::size_t field_index(SettingRow row) {
    return row == SettingRow::CarWidth ? 0 : row == SettingRow::GpsOffsetX ? 1 : 2;
}

// A typed value outside a field's range is put back to the nearer end, whether Enter or leaving
// the field writes it; the arrow keys step by a centimetre and stop at the ends.
TEST(SettingsRowControls, TheGeometryFieldsKeepTheirRangeAndStepByACentimetre) {
    struct Case {
        const char* name;
        SettingRow row;
        const char* typed;
        std::vector<const char*> keys;  // after typing
        double stored;
    };
    const Case cases[] = {
        {"width above the range", SettingRow::CarWidth, "25", {"enter"}, 20},
        {"width below the range, left by Tab", SettingRow::CarWidth, "-3", {"tab"}, 0},
        {"width inside the range, left by Tab", SettingRow::CarWidth, "1.85", {"tab"}, 1.85},
        {"width at the top", SettingRow::CarWidth, "20", {"enter"}, 20},
        {"offset across below the range, left by Tab", SettingRow::GpsOffsetX, "-25", {"tab"}, -20},
        {"offset along above the range", SettingRow::GpsOffsetY, "20.5", {"enter"}, 20},
        {"offset inside the range", SettingRow::GpsOffsetY, "-12.34", {"enter"}, -12.34},
        {"a step up", SettingRow::CarWidth, "1.5", {"up", "enter"}, 1.51},
        {"a step down", SettingRow::GpsOffsetX, "0", {"down", "down", "enter"}, -0.02},
        {"no step past the top", SettingRow::CarWidth, "20", {"up", "enter"}, 20},
        {"no step past the bottom", SettingRow::GpsOffsetY, "-20", {"down", "enter"}, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts from a fresh folder, so a value stored by one case
        // can't make the next one pass.
        SettingsWindowFixture f;
        f.open(SettingsTab::satellite_view);
        const auto fields = nodes_of(f, kui::AccessRole::spin_button);
        // field_index counts on exactly these three fields; one more on the page could shift the
        // positions and have a case type into the wrong field.
        ASSERT_EQ(fields.size(), 3U);
        click_at(f, fields[field_index(c.row)].bounds.center());
        // Selecting the whole content first makes the typed text replace the old value instead of
        // being inserted into it.
        f.key("secondary-a");
        f.type(c.typed);
        // The keys follow the typed text in order. For "a step down", 0 is typed, two presses of
        // Down give -0.01 and then -0.02, and Enter writes it.
        for (const char* key : c.keys)
            f.key(key);
        // The comparison allows the last few bits to differ, since a sum such as 1.5 + 0.01 need
        // not be the very double that 1.51 is.
        EXPECT_DOUBLE_EQ(geometry_of(c.row, f.app), c.stored);
        const auto shown = nodes_of(f, kui::AccessRole::spin_button).at(field_index(c.row));
        ASSERT_TRUE(shown.info.numeric_value.has_value());
        EXPECT_DOUBLE_EQ(*shown.info.numeric_value, c.stored) << "the field shows what is stored";
        // The whole number is in sight between the step buttons, not scrolled out at an edge.
        std::array<char, 32> text{};
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double: 20 becomes "20" and -12.34 stays "-12.34". It adds no terminating zero, so the
        // end pointer sets the string's length.
        const auto end = std::to_chars(text.data(), text.data() + text.size(), c.stored).ptr;
        const std::string written(text.data(), end);
        // A spin button's bounds also take in its step buttons, so the text input whose centre
        // lies inside them is used for the narrower limits.
        const auto inputs = nodes_of(f, kui::AccessRole::text_input);
        const auto input = std::ranges::find_if(
            inputs, [&](const AccessNode& n) { return shown.bounds.contains(n.bounds.center()); });
        ASSERT_NE(input, inputs.end());
        const auto texts = f.window().scene().all<kui::TextPrimitive>();
        // The text must also start inside this field, because another field or label may show the
        // same number.
        const auto drawn = std::ranges::find_if(texts, [&](const kui::TextPrimitive* t) {
            return t->line.text() == written && shown.bounds.contains(t->origin);
        });
        ASSERT_NE(drawn, texts.end()) << written;
        EXPECT_GE((*drawn)->origin.x, input->bounds.origin.x) << written;
        EXPECT_LE((*drawn)->origin.x + (*drawn)->line.width(), input->bounds.right()) << written;
        // The dialog is still open, so Enter and Tab were taken by the field and did not close it.
        EXPECT_EQ(f.dialog_count(), 1U);
    }
}

// The Version row's button follows the update service: none without an update client, "Restart
// now" once a release waits, and "Checking…" while a check runs or downloads; it is never greyed
// out, a click during a check being ignored by the update service.
TEST(SettingsRowControls, TheUpdateButtonFollowsTheUpdateState) {
    namespace s = update_status;
    // An empty status means no updater is installed, and an empty button means that none of the
    // three labels may appear.
    struct Case {
        const char* name;
        std::optional<UpdateStatus> status;  // none: no updater installed
        std::optional<const char*> button;
    };
    const Case cases[] = {
        {"no updater", std::nullopt, std::nullopt},
        {"unavailable", s::Unavailable{"Only installed copies of Kelvanor update automatically."},
         std::nullopt},
        {"idle", s::Idle{}, "Check for updates"},
        {"checking", s::Checking{}, "Checking…"},
        {"downloading", s::Downloading{"0.3.0", 40}, "Checking…"},
        {"up to date", s::UpToDate{}, "Check for updates"},
        {"ready", s::Ready{"0.3.0"}, "Restart now"},
        {"failed", s::Failed{"offline"}, "Check for updates"},
    };
    // One window serves all the cases, and an updater once set stays set. The case without an
    // updater therefore has to come first; the later ones replace the status of the one before.
    SettingsWindowFixture f;
    f.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status) {
            Updater updater;
            updater.status = *c.status;
            f.app.set_global(std::move(updater));
        }
        // The windows are refreshed and settled so that the row is drawn from the new status
        // before its button is looked up.
        f.app.refresh_windows();
        f.settle();
        // This proves that the row itself is drawn; otherwise a missing button could just mean
        // that another page is showing.
        ASSERT_TRUE(f.shown("Version"));
        for (const char* label : {"Check for updates", "Checking…", "Restart now"}) {
            // The labels are compared by content through string_view, not as pointers. At most one
            // of the three is expected, so a button left over from the previous case fails as
            // well.
            const bool expected = c.button && std::string_view(*c.button) == label;
            const auto* button = f.button(label);
            EXPECT_EQ(button != nullptr, expected) << label;
            if (button != nullptr) {
                EXPECT_FALSE(button->info.state.disabled) << label;
            }
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
