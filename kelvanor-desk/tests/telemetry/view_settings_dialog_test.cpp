/*
 * Checks the dialog in which a view's settings are edited: its size, the aspect ratio it starts
 * from, and how it opens and closes. Opening records the edited view in the global OpenSettings,
 * and ending the edit clears that mark and tells the target once. Some tests open the dialog in a
 * window and act on it as a user would; others create a ViewSettings entity directly and call its
 * form or its close. FakeDynamicView counts how often it was told.
 */
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"

#include "kelvanor-desk/page/view_bounds.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/root_window.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <limits>

namespace kelvanor::desk {
namespace {

// The expected size is given as width, height and margin.
struct SizeCase {
    const char* name;
    float rem_px;
    kui::Size viewport;
    ViewSettingsDialogSize expected;
};

TEST(ViewSettingsDialogSize, FollowsTheWindowAndItsRootSize) {
    // Every fixed length grows with the root size: at 18 the width is 1200 * 18 / 14, about 1543,
    // and the margin about 20.6.
    const float s18 = 18.f / 14;
    // At root size 14 the margin is 16 on each side: 1080 - 32 leaves a height of 1048, and 800 -
    // 32 a width of 768, while wide windows stop at 1200. A 20 by 10 window would go negative, so
    // both sides are held at 1.
    const std::vector<SizeCase> cases = {
        {"full hd", 14, {1920, 1080}, {1200, 1048, 16}},
        {"narrow window", 14, {800, 600}, {768, 568, 16}},
        {"root size 18", 18, {1920, 1080}, {1200 * s18, 1080 - 32 * s18, 16 * s18}},
        {"smaller than its margins", 14, {20, 10}, {1, 1, 16}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewSettingsDialogSize got = view_settings_dialog_size(c.rem_px, c.viewport);
        EXPECT_FLOAT_EQ(got.width_px, c.expected.width_px);
        EXPECT_FLOAT_EQ(got.height_px, c.expected.height_px);
        EXPECT_FLOAT_EQ(got.margin_px, c.expected.margin_px);
    }
}

struct AspectCase {
    const char* name;
    std::optional<float> width;
    std::optional<float> height;
    float expected;
};

// The ratio is width over height, 300 / 100 = 3. Missing, zero, negative or infinite bounds give
// 2, but a tiny positive ratio is still kept as it is.
TEST(SettingsAspectRatio, FallsBackToTwoWithoutUsableBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<AspectCase> cases = {
        {"recorded", 300, 100, 3},       {"no bounds", std::nullopt, std::nullopt, 2},
        {"zero height", 300, 0, 2},      {"zero width", 0, 100, 2},
        {"zero by zero", 0, 0, 2},       {"negative", -300, 100, 2},
        {"infinite width", inf, 100, 2}, {"subnormal", 1e-40f, 1, 1e-40f},
    };
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(settings_aspect_ratio(c.width, c.height), c.expected);
    }
}

struct FakeDynamicView : DynamicSettingsView {
    ViewIdentity id{7};
    kui::EntityId entity = 4242;
    // A count instead of a flag, so that a second notification would show.
    int closed = 0;
    ViewIdentity identity() const override { return id; }
    kui::EntityId entity_id() const override { return entity; }
    // Differs from the fallback of 2, so a test can tell that the view's own ratio was used.
    float aspect_ratio() const override { return 0.5f; }
    void settings_closed(kui::App&) override { ++closed; }
};

struct ViewSettingsDialogTest : ::testing::Test {
    // The window size behind the expected numbers below: a panel 1200 wide and 1048 tall.
    testing::RootWindow w{{1920, 1080}};

    // Makes fresh arguments for each call, since a test may both open the dialog and build its own
    // settings entity.
    ViewSettingsArguments arguments() {
        return {std::any(1), std::any(std::string("two")), {}, {}};
    }
};

TEST_F(ViewSettingsDialogTest, PlotSettingsOpenSizedFromTheWindowAndMarkThePlot) {
    auto plot = w.app.new_entity_with(SettingsPlotTarget{.id = {1, 2, 3}});
    *plot.read(w.app).last_bounds = PlotBounds{0, 0, 400, 100};
    open_view_settings_dialog({plot}, arguments(), w.window, w.app);

    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.app.global<OpenSettings>().view, (ViewIdentity{1, 2, 3}));
    // Drawn centred below its margin, as wide and as tall as the window leaves room for.
    const kui::Window::AccessNode* panel = w.dialog_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->bounds.size.width, 1200);
    EXPECT_FLOAT_EQ(panel->bounds.size.height, 1048);
    // Centred: (1920 - 1200) / 2 = 360.
    EXPECT_FLOAT_EQ(panel->bounds.origin.x, 360);
    EXPECT_FLOAT_EQ(panel->bounds.origin.y, 16);
    EXPECT_EQ(w.dialog_title(), "");
    EXPECT_EQ(w.button("Close"), nullptr);

    // A second settings entity, apart from the one in the open dialog, so the form can be
    // inspected directly. Its ratio of 4 matches the plot's 400 by 100 bounds.
    auto settings = w.app.new_entity_with(ViewSettings({plot}, arguments(), 4));
    DialogForm form = view_settings_dialog_form({settings}, w.window, w.app);
    EXPECT_FALSE(form.title);
    EXPECT_TRUE(form.footer.empty());
    EXPECT_FALSE(form.close_button);
    EXPECT_TRUE(form.close_on_backdrop_click);
    EXPECT_TRUE(form.backdrop);
    EXPECT_TRUE(form.keyboard);
    EXPECT_TRUE(form.clip_overflow);
    EXPECT_EQ(form.width.unit, kui::AbsoluteLength::Unit::pixels);
    EXPECT_FLOAT_EQ(form.width.value, 1200);
    EXPECT_EQ(form.max_width_px, 1200);
    EXPECT_EQ(form.top_margin_px, 16);
    ASSERT_TRUE(form.height);
    EXPECT_FLOAT_EQ(form.height->value, 1048);
    ASSERT_TRUE(form.content);
    kui::ClickEvent click;
    // Confirming answers false; the Enter case further down shows the dialog staying open.
    EXPECT_FALSE((*form.buttons.confirm)(click, w.window, w.app));
}

// The settings view is the body of the kit's content container, which fills the panel below
// its edges: no other body, and the view as large as the container leaves it.
TEST_F(ViewSettingsDialogTest, TheSettingsFillTheKitsContentContainer) {
    auto plot = w.app.new_entity_with(SettingsPlotTarget{.id = {1, 2, 3}});
    *plot.read(w.app).last_bounds = PlotBounds{0, 0, 400, 100};
    open_view_settings_dialog({plot}, arguments(), w.window, w.app);
    std::vector<orsolt::ui::Dialog> built = orsolt::ui::Root::build_dialogs(w.window, w.app);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(built[0].children.empty());
    ASSERT_TRUE(built[0].content_builder);
    // Runs the builder on an empty container, so whatever is found in it was put there by the
    // settings dialog.
    orsolt::ui::DialogContent filled =
        (*built[0].content_builder)(orsolt::ui::DialogContent(), w.window, w.app);
    EXPECT_EQ(filled.child_count(), 1u);
    EXPECT_EQ(filled.style().size_value.width, kui::Length(kui::relative(1)));
    EXPECT_EQ(filled.style().size_value.height, kui::Length(kui::relative(1)));
}

TEST_F(ViewSettingsDialogTest, ClosingClearsTheMarkAndTellsTheTargetOnce) {
    auto view = std::make_shared<FakeDynamicView>();
    open_view_settings_dialog({view}, arguments(), w.window, w.app);
    EXPECT_EQ(w.app.global<OpenSettings>().view, view->id);

    auto settings = w.app.new_entity_with(ViewSettings({view}, arguments(), 0.5f));
    int continued = 0;
    w.app.update(settings, [&](ViewSettings& s, kui::Context<ViewSettings>&) {
        // The continuation is one more thing that must run once, however often the dialog is
        // closed.
        s.set_dialog_close_continuation([&](kui::Window&, kui::App&) { ++continued; });
    });
    // The close callback is called twice in a row. The second call must find the editing already
    // ended and leave both counts at 1.
    DialogForm form = view_settings_dialog_form({settings}, w.window, w.app);
    (*form.buttons.close)(w.window, w.app);
    (*form.buttons.close)(w.window, w.app);
    EXPECT_FALSE(w.app.global<OpenSettings>().view);
    EXPECT_EQ(view->closed, 1);
    EXPECT_EQ(continued, 1);
}

// A dialog dropped with the others (not through its close path) still ends the editing, once.
TEST_F(ViewSettingsDialogTest, SettingsDroppedWithTheirDialogClearTheMarkAndTellTheTarget) {
    auto view = std::make_shared<FakeDynamicView>();
    open_view_settings_dialog({view}, arguments(), w.window, w.app);
    // Lets the window settle with the dialog open before it is dropped.
    w.settle();
    EXPECT_EQ(w.app.global<OpenSettings>().view, view->id);
    const auto root = w.window.root().downcast<orsolt::ui::Root>();
    ASSERT_TRUE(root);
    // Drops the dialog through the kit's root, so the form's close callback is not called from
    // here.
    w.app.update(*root, [&](orsolt::ui::Root& kit, kui::Context<orsolt::ui::Root>& cx) {
        kit.close_all_dialogs(w.window, cx);
    });
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_FALSE(w.app.global<OpenSettings>().view);
    EXPECT_EQ(view->closed, 1);
}

TEST_F(ViewSettingsDialogTest, TheOverlayAndEscapeCloseTheSettingsButEnterDoesNot) {
    struct Case {
        const char* name;
        std::function<void(testing::RootWindow&)> act;
        bool closes;
    };
    // The panel covers x from 360 to 1560 and y from 16 to 1064. A press at (100, 540) therefore
    // lands on the overlay and one at (960, 540) in the middle of the panel.
    const std::vector<Case> cases = {
        {"press on the overlay",
         [](testing::RootWindow& w) {
             w.click_at({100, 540});
         },
         true},
        {"escape", [](testing::RootWindow& w) { w.key("escape"); }, true},
        {"enter", [](testing::RootWindow& w) { w.key("enter"); }, false},
        {"press inside the panel",
         [](testing::RootWindow& w) {
             w.click_at({960, 540});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a window and app of its own, so neither a dialog left open nor its mark
        // reaches the next case.
        testing::RootWindow window{{1920, 1080}};
        auto view = std::make_shared<FakeDynamicView>();
        open_view_settings_dialog({view}, arguments(), window.window, window.app);
        ASSERT_NE(window.dialog_panel(), nullptr);
        c.act(window);
        EXPECT_EQ(window.dialog_count(), c.closes ? 0u : 1u);
        EXPECT_EQ(view->closed, c.closes ? 1 : 0);
        // The mark must be set exactly as long as the dialog is open.
        EXPECT_EQ(static_cast<bool>(window.app.global<OpenSettings>().view), !c.closes);
    }
}

TEST_F(ViewSettingsDialogTest, AMarkNamingAnotherViewStays) {
    auto view = std::make_shared<FakeDynamicView>();
    auto settings = w.app.new_entity_with(ViewSettings({view}, arguments(), 0.5f));
    // The mark names view 9 while the settings belong to view 7. Closing them must leave the other
    // view's mark alone, yet still tell their own target.
    w.app.set_global(OpenSettings{ViewIdentity{9}});
    ViewSettings::close(settings, false, w.window, w.app);
    EXPECT_EQ(w.app.global<OpenSettings>().view, ViewIdentity{9});
    EXPECT_EQ(view->closed, 1);
}

TEST_F(ViewSettingsDialogTest, TheSettingsOpenWithTheTargetsAspectRatio) {
    int widget_closed = 0;
    // View ids are unique to this test: the bounds are kept for the whole run.
    constexpr kui::EntityId widget_view = 0x5157'0077;
    // A widget is told through a callback, where the dynamic view has a method to override.
    WidgetTarget widget{.entity_id = widget_view, .id = {5}, .settings_closed = [&](kui::App&) {
                            ++widget_closed;
                        }};
    auto plot = w.app.new_entity_with(SettingsPlotTarget{.id = {1}});
    auto view = std::make_shared<FakeDynamicView>();
    EXPECT_FLOAT_EQ(settings_aspect_ratio({widget}, w.app), 2.0f) << "never drawn";
    // A widget scrolled partly out of its page keeps the shape of its whole place.
    ViewBounds::record(widget_view, {{0, 0}, {300, 200}}, {{0, 0}, {300, 50}});
    // 300 / 200 = 1.5 comes from the whole place; the visible part would give 300 / 50 = 6.
    EXPECT_FLOAT_EQ(settings_aspect_ratio({widget}, w.app), 1.5f);
    // This plot has no bounds recorded, so it falls back to 2, while the dynamic view answers with
    // its own ratio.
    EXPECT_FLOAT_EQ(settings_aspect_ratio({plot}, w.app), 2.0f);
    EXPECT_FLOAT_EQ(settings_aspect_ratio({view}, w.app), 0.5f);
    // A later record replaces the earlier one, and its zero height brings the fallback back.
    ViewBounds::record(widget_view, {{0, 0}, {300, 0}}, {{0, 0}, {300, 0}});
    EXPECT_FLOAT_EQ(settings_aspect_ratio({widget}, w.app), 2.0f);

    auto settings = w.app.new_entity_with(ViewSettings({widget}, arguments(), 2));
    ViewSettings::close(settings, true, w.window, w.app);
    EXPECT_EQ(widget_closed, 1);
}

}  // namespace
}  // namespace kelvanor::desk
