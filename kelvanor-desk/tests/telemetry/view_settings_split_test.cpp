// The split of the view settings panel: the layout it gives on windows of every size, the drag
// of the split line, and how a dragged split outlives its panel.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <expected>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk/telemetry/view_settings.hpp"
#include "kelvanor-desk/telemetry/view_settings_body.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "support/root_window.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct GeometryCase {
    const char* name;
    kui::Size viewport;
    float unit;
    float aspect;
    SplitSizes split;
    SettingsLayout layout;
    float settings_width;  // beside
    float preview_area;    // below
    float preview_width;
    float preview_height;
};

// Values worked out by hand: the page is at most 1200 px wide and 16 px inside the window, the
// body 104 px lower than the page; beside keeps 240 px of preview, below at least 128 px.
TEST(ViewSettingsGeometry, ChoosesTheLayoutAndClampsTheStoredSplit) {
    const std::vector<GeometryCase> cases = {
        {"full hd, default split",
         {1920, 1080},
         1,
         1.5,
         {},
         SettingsLayout::beside,
         520,
         0,
         631,
         896},
        {"stored column too wide for the window",
         {1000, 800},
         1,
         1,
         {.beside = 900, .below = {}},
         SettingsLayout::beside,
         679,
         0,
         240,
         616},
        {"stored column below its least width",
         {1920, 1080},
         1,
         1,
         {.beside = 100, .below = {}},
         SettingsLayout::beside,
         488,
         0,
         663,
         896},
        {"a wide target goes below",
         {1920, 1080},
         1,
         3,
         {},
         SettingsLayout::below,
         0,
         424.8F,
         1152,
         376.8F},
        {"a narrow window goes below",
         {840, 800},
         1,
         1,
         {},
         SettingsLayout::below,
         0,
         298.8F,
         760,
         250.8F},
        {"an aspect that is not a number goes below",
         {1920, 1080},
         1,
         nan,
         {},
         SettingsLayout::below,
         0,
         424.8F,
         1152,
         376.8F},
        {"a stored preview height is clamped to the body",
         {840, 800},
         1,
         1,
         {.beside = {}, .below = 5000},
         SettingsLayout::below,
         0,
         464,
         760,
         416},
        {"a tiny window keeps 128 px of preview",
         {200, 200},
         1,
         1,
         {},
         SettingsLayout::below,
         0,
         128,
         120,
         80},
        {"root size 28 halves the design page",
         {1920, 1080},
         2,
         1.5,
         {},
         SettingsLayout::beside,
         520,
         0,
         359,
         356},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewSettingsGeometry got =
            view_settings_geometry(c.viewport, c.unit, c.aspect, c.split);
        EXPECT_EQ(got.layout, c.layout);
        if (c.layout == SettingsLayout::beside)
            EXPECT_FLOAT_EQ(got.settings_width, c.settings_width);
        else
            EXPECT_FLOAT_EQ(got.preview_area, c.preview_area);
        EXPECT_FLOAT_EQ(got.preview_width, c.preview_width);
        EXPECT_FLOAT_EQ(got.preview_height, c.preview_height);
    }
}

TEST(ViewSettingsGeometry, DraggingMovesTheSideOfTheLayoutItIsIn) {
    const kui::Bounds body{{16, 64}, {1200, 944}};
    SplitSizes beside = drag_split({}, {1920, 1080}, 1, 1, body, {616, 500});
    EXPECT_EQ(beside.beside, 600.0F);
    EXPECT_FALSE(beside.below);
    EXPECT_EQ(drag_split({}, {1920, 1080}, 1, 1, body, {3000, 500}).beside, 1200.0F - 289)
        << "the preview keeps 240 px";
    EXPECT_EQ(drag_split({}, {1920, 1080}, 1, 1, body, {nan, 500}).beside, 1200.0F - 289);

    SplitSizes below =
        drag_split({.beside = 600, .below = {}}, {1920, 1080}, 1, 3, body, {500, 708});
    EXPECT_EQ(below.below, 300.0F) << "from the body's bottom up";
    EXPECT_EQ(below.beside, 600.0F) << "the other size is kept";
    EXPECT_EQ(drag_split({}, {1920, 1080}, 1, 3, body, {500, 1000}).below, 128.0F);
}

// The split line's handle is a length of the design: at a larger root size (the font-size
// setting) it is as much wider and reaches as much further out of the preview area.
TEST(ViewSettingsSplit, TheHandleGrowsWithTheRootSize) {
    struct Case {
        SettingsLayout layout;
        float unit;
    };
    for (const Case& c : {Case{SettingsLayout::beside, 1}, Case{SettingsLayout::beside, 2},
                          Case{SettingsLayout::below, 16.0F / 14}}) {
        SCOPED_TRACE(c.unit);
        const kui::Div handle = render_split_line(c.layout, c.unit);
        const auto& style = handle.style();
        const bool beside = c.layout == SettingsLayout::beside;
        EXPECT_EQ(beside ? style.inset_value.left : style.inset_value.top, kui::px(-4 * c.unit));
        EXPECT_EQ(beside ? style.size_value.width : style.size_value.height, kui::px(9 * c.unit));
    }
}

TEST(SplitSizesJson, WritesBothKeysAndReadsMissingOnesAsNone) {
    EXPECT_EQ(serialize_split_sizes({.beside = 600, .below = {}}).dump(),
              R"({"beside":600.0,"below":null})");
    // A dragged size is a float, written as its shortest text rather than its widened digits.
    EXPECT_EQ(serialize_split_sizes({.beside = {}, .below = 612.3456F}).dump(),
              R"({"beside":null,"below":612.3456})");
    const auto read = PersistedForm<SplitSizes>::decode(Json::parse(R"({"below": 300})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (SplitSizes{.beside = {}, .below = 300}));
}

TEST(SplitSizesJson, TheStoredSplitIsReadByItsRecordInEitherForm) {
    struct Case {
        const char* text;
        std::expected<SplitSizes, std::string> read;
    };
    const std::vector<Case> cases = {
        {R"({"beside": 320, "below": null})", SplitSizes{.beside = 320, .below = {}}},
        {R"({"beside": 1.0, "other": true})", SplitSizes{.beside = 1, .below = {}}},
        {"{}", SplitSizes{}},
        {"[]", SplitSizes{}},
        {"[320, null]", SplitSizes{.beside = 320, .below = {}}},
        {"[null, 300]", SplitSizes{.beside = {}, .below = 300}},
        {R"({"beside": "320"})", std::unexpected(R"(invalid type: string "320", expected f32)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersistedForm<SplitSizes>::decode(Json::parse(c.text)), c.read) << c.text;
}

struct FakeTarget : DynamicSettingsView {
    ViewIdentity identity() const override { return {7}; }
    kui::EntityId entity_id() const override { return 4242; }
    float aspect_ratio() const override { return 1; }
    void settings_closed(kui::App&) override {}
};

// A split the user dragged carries over to the next panel and is kept for the next run; a panel
// closed without dragging leaves both as they were, and closing twice writes once.
TEST(ViewSettingsSplit, ADraggedSplitOutlivesItsPanel) {
    testing::TemporaryFolder folder;
    {
        PreferencesWriter writer([&] { return folder.path(); });
        testing::RootWindow w{{1920, 1080}};
        w.app.set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
        auto target = std::make_shared<FakeTarget>();

        auto untouched =
            w.app.new_entity_with(ViewSettings({target}, {}, 1, initial_split_sizes(w.app)));
        ViewSettings::close(untouched, false, w.window, w.app);
        EXPECT_FALSE(w.app.has_global<SplitSizes>());

        auto dragged =
            w.app.new_entity_with(ViewSettings({target}, {}, 1, initial_split_sizes(w.app)));
        w.app.update(dragged, [](ViewSettings& s, kui::Context<ViewSettings>& cx) {
            s.on_split_drag({1920, 1080}, 1, {{16, 64}, {1200, 944}}, {616, 500}, cx);
        });
        EXPECT_TRUE(dragged.read(w.app).split_dragged());
        ViewSettings::close(dragged, false, w.window, w.app);
        ViewSettings::close(dragged, false, w.window, w.app);
        EXPECT_EQ(initial_split_sizes(w.app).beside, 600.0F) << "the next panel starts from it";
        ASSERT_TRUE(writer.flush_with_deadline(std::chrono::seconds(10)));
    }
    PreferencesWriter writer([&] { return folder.path(); });
    kui::TestApp next_run;
    next_run.app().set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
    EXPECT_EQ(initial_split_sizes(next_run.app()), (SplitSizes{.beside = 600, .below = {}}));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A real window: the split line of an open panel is dragged with the mouse, and closing the
// panel keeps the new split for the next one.
TEST(ViewSettingsSplit, DraggingTheSplitLineOnTheWindowMovesTheSplit) {
    testing::RootWindow w{{1920, 1080}};
    auto target = std::make_shared<FakeTarget>();
    open_view_settings_dialog({target}, {}, w.window, w.app);
    w.settle();
    // Beside: the settings column is 520 px wide; its edge is found as a person finds it, where
    // pressing and moving starts a drag (the handle reaches 4 px left of the line). That drag
    // goes on to 100 px right of the line.
    bool dragged = false;
    for (float x = 700; x < 1300 && !dragged; x += 1) {
        w.test_app.simulate_mouse_down(w.handle, {x, 540});
        w.test_app.simulate_mouse_move(w.handle, {x + 20, 540});
        dragged = w.window.active_drag() != nullptr;
        const float release = dragged ? x + 4 + 100 : x + 20;
        if (dragged)
            w.test_app.simulate_mouse_move(w.handle, {release, 540});
        w.test_app.simulate_mouse_up(w.handle, {release, 540});
    }
    ASSERT_TRUE(dragged);
    w.settle();
    ASSERT_FALSE(w.app.has_global<SplitSizes>()) << "kept only once the panel closes";
    w.key("escape");
    w.settle();
    ASSERT_EQ(w.dialog_count(), 0u);
    ASSERT_TRUE(w.app.has_global<SplitSizes>());
    ASSERT_TRUE(w.app.global<SplitSizes>().beside);
    EXPECT_NEAR(*w.app.global<SplitSizes>().beside, 620.0F, 1.0F) << "100 px wider";
}

}  // namespace
}  // namespace kelvanor::desk
