/*
 * Checks the fields built for one lap-details channel row by drawing a view and looking at what it
 * produced. A test fills the owner's row list and opens a window; in each frame the view rebuilds
 * the fields and writes them back into the fixture, where the test reads them and, through the
 * app, the states they refer to. The fields therefore describe the latest frame only.
 */
#include "kelvanor-desk/lap_details/channel_row_fields.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::CanonicalUnit;

// Keeps a missing list apart from an empty one: no list gives null. The pointer leads into the
// optional, so it is good only while rows holds a list.
struct ListOwner final : ChannelRowOwner {
    std::optional<std::vector<ChannelChoice>> rows;
    const std::vector<ChannelChoice>* channel_rows() const override {
        return rows ? &*rows : nullptr;
    }
};

ChannelChoice channel(std::optional<std::string> key, std::optional<CanonicalUnit> kind,
                      std::optional<std::string> script = {}) {
    ChannelChoice c;
    c.key = std::move(key);
    c.unit_kind = kind;
    c.math_script = std::move(script);
    // A value strictly between the slider's ends, so a slider that took it from the row can be
    // told from one resting at 0 or 1.
    c.smoothness = 0.25;
    return c;
}

// Builds the row fields in every frame, as a settings view does, and shows the unit select.
struct RowView {
    // Both pointers lead into the fixture, which has to outlive the view; the row reference is a
    // copy.
    const ListOwner* owner;
    ChannelRowRef row;
    std::optional<ChannelRowFields>* out;
    kui::AnyElement render(kui::Window& window, kui::Context<RowView>& cx) {
        *out = build_channel_row_fields("lap-details-metric-7", window, *owner, row, cx.app());
        kui::Div root = kui::div();
        if (*out)
            root.child(display_unit_override_select(**out, cx.app()));
        return kui::into_any(std::move(root));
    }
};

struct ChannelRowFieldsTest : ::testing::Test {
    kui::TestApp test_app;
    // Refers into test_app, so it has to be declared after it.
    kui::App& app = test_app.app();
    ListOwner owner;
    std::optional<ChannelRowFields> fields;
    kui::WindowHandle handle;

    void SetUp() override {
        // Scripts absent from this map, such as "unparsed", have an unknown count; the first test
        // expects an argument field for them, as for a count of two.
        app.set_global(ScriptMetaCache{.argument_counts = {{"no-args", 0}, {"two-args", 2}}});
    }
    void open(ChannelRowRef row = {}) {
        handle = test_app.open_window<RowView>({200, 50}, [&](kui::Window&, auto&) {
            return RowView{&owner, row, &fields};
        });
        test_app.draw(handle);
    }
    std::string shown_text() {
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            return text->line.text();
        return {};
    }
};

TEST_F(ChannelRowFieldsTest, RowsGetTheirIdentifiersUnitsAndArgumentFields) {
    struct Case {
        const char* name;
        ChannelChoice row;
        std::size_t units;
        bool arguments;
        // Ending of the identifiers: a row with no key uses "none", while the picker's selected
        // key stays empty.
        const char* key;
    };
    const Case cases[] = {
        {"no channel", channel(std::nullopt, std::nullopt), 0, false, "none"},
        {"speed", channel("GPS/Speed", CanonicalUnit::Speed), 4, false, "GPS/Speed"},
        {"single unit kind", channel("Engine/RPM", CanonicalUnit::Rpm), 1, false, "Engine/RPM"},
        {"unknown kind", channel("Misc/Flag", std::nullopt), 0, false, "Misc/Flag"},
        {"math, no arguments", channel("math:a", CanonicalUnit::Speed, "no-args"), 4, false,
         "math:a"},
        {"math, two arguments", channel("math:b", CanonicalUnit::Speed, "two-args"), 4, true,
         "math:b"},
        {"math, not parsed yet", channel("math:c", std::nullopt, "unparsed"), 0, true, "math:c"},
    };
    for (const Case& c : cases) {
        owner.rows = std::vector<ChannelChoice>{c.row};
        open();
        ASSERT_TRUE(fields.has_value()) << c.name;
        const DisplayUnitSelectState& unit = app.read(fields->display_unit);
        EXPECT_EQ(unit.offered.size(), c.units) << c.name;
        EXPECT_FALSE(unit.selected.has_value());
        EXPECT_EQ(shown_text(), "Use global") << c.name;
        EXPECT_EQ(fields->channel_picker.id, "lap-details-metric-7-channel");
        EXPECT_EQ(fields->channel_picker.size_rems, 10);
        EXPECT_EQ(fields->channel_picker.selected_key, c.row.key);
        EXPECT_EQ(fields->script_arguments_id.has_value(), c.arguments) << c.name;
        if (c.arguments) {
            EXPECT_EQ(*fields->script_arguments_id, "lap-details-metric-7-args");
        }
        const SmoothnessSliderState& slider = app.read(fields->smoothness);
        EXPECT_EQ(slider.min, 0);
        EXPECT_EQ(slider.max, 1.0);
        EXPECT_EQ(slider.step, 0.01);
        EXPECT_EQ(slider.value, 0.25);
        // The key is part of these two identifiers, unlike the picker's and the arguments', so a
        // change of channel leads to other states.
        EXPECT_EQ(fields->display_unit_id,
                  std::string("lap-details-metric-7-display-unit-") + c.key);
        EXPECT_EQ(fields->smoothness_id, std::string("lap-details-metric-7-smoothness-") + c.key);
    }
}

TEST_F(ChannelRowFieldsTest, AnotherChannelGetsFreshStatesWhileTheSameChannelKeepsThem) {
    owner.rows = std::vector<ChannelChoice>{channel("GPS/Speed", CanonicalUnit::Speed)};
    open();
    // Copied now, because the next frame overwrites fields.
    const kui::EntityId first_unit = fields->display_unit.id();
    const kui::EntityId first_slider = fields->smoothness.id();
    // 0.8 differs from the row's 0.25, so finding it after the next frame shows the state was kept
    // and not built again.
    app.update(fields->smoothness, [](SmoothnessSliderState& s, auto&) { s.value = 0.8; });

    test_app.window(handle).refresh();
    test_app.draw(handle);
    EXPECT_EQ(fields->display_unit.id(), first_unit) << "kept under the same identifier";
    EXPECT_EQ(app.read(fields->smoothness).value, 0.8);

    (*owner.rows)[0] = channel("Engine/RPM", CanonicalUnit::Rpm);
    (*owner.rows)[0].display_unit =
        telemetry::ConcreteUnit(telemetry::RpmUnit::RevolutionsPerMinute);
    // The rows are plain data that tell nobody of a change, so the test asks for the new frame
    // itself.
    test_app.window(handle).refresh();
    test_app.draw(handle);
    EXPECT_NE(fields->display_unit.id(), first_unit);
    EXPECT_NE(fields->smoothness.id(), first_slider);
    EXPECT_EQ(app.read(fields->smoothness).value, 0.25) << "taken afresh from the row";
    EXPECT_EQ(app.read(fields->display_unit).selected, (*owner.rows)[0].display_unit);
    EXPECT_EQ(shown_text(), "rpm");
}

TEST_F(ChannelRowFieldsTest, NoFieldsPastTheListForAMissingListOrAHiddenRow) {
    struct Case {
        const char* name;
        std::optional<std::vector<ChannelChoice>> rows;
        ChannelRowRef row;
    };
    // Each case has one reason to give no fields: index 1 is the first past a list of one, and the
    // hidden row has a valid index 0.
    const Case cases[] = {
        {"index equal to the length",
         std::vector<ChannelChoice>{channel("a", std::nullopt)},
         {.index = 1, .hidden = false}},
        {"no list yet", std::nullopt, {.index = 0, .hidden = false}},
        {"hidden",
         std::vector<ChannelChoice>{channel("a", std::nullopt)},
         {.index = 0, .hidden = true}},
    };
    for (const Case& c : cases) {
        owner.rows = c.rows;
        open(c.row);
        EXPECT_FALSE(fields.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
