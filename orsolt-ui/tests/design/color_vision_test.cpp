/*
 * Switches the process-wide colour vision mode and checks what the token lookups then answer:
 * colours by name, the lap colour list, the visualization record and the token set itself. The
 * fixture's tests share that one active mode and start from the standard one, which the teardown
 * puts back. The tests of names and schema work on ColorVision values alone and need no fixture.
 */
#include "orsolt-ui/design/color_vision.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orsolt::ui::design {
namespace {

// value() throws on a text that does not parse, so a mistyped expected colour fails the test
// instead of being compared.
kui::Hsla hex(const char* text) {
    return parse_design_color(text).value();
}

// Each test leaves the process in the standard mode, as it starts.
struct ColorVisionTest : ::testing::Test {
    // Runs also after a failed ASSERT, which only leaves the test body, so the next test does not
    // inherit the mode.
    void TearDown() override { set_active_color_vision(ColorVision::standard); }
};

TEST_F(ColorVisionTest, ModesSwitchWithoutRebuildingTheirSets) {
    EXPECT_EQ(color_vision_index(), 0u);
    EXPECT_EQ(design_color("success"), hex("#2EE880"));

    set_active_color_vision(ColorVision::red_green);
    EXPECT_EQ(color_vision_index(), 1u);
    EXPECT_EQ(design_color("success"), hex("#6CC4FF"));
    EXPECT_EQ(design_color("danger"), hex("#FF5F57"));
    EXPECT_EQ(design_color("file_best"), design_color("success"));
    EXPECT_EQ(design_color("live"), design_color("danger"));
    std::vector<kui::Hsla> laps = design_lap_colors();
    ASSERT_EQ(laps.size(), 9u);
    EXPECT_EQ(laps[0], hex("#3D8BFF"));
    EXPECT_EQ(laps[8], hex("#C9B458"));

    set_active_color_vision(ColorVision::standard);
    EXPECT_EQ(design_color("success"), hex("#2EE880"));
    EXPECT_EQ(design_color("danger"), hex("#E8606E"));
}

TEST_F(ColorVisionTest, BlueYellowChangesOnlyLapColoursFourToSeven) {
    // Both lists are read before the switch and kept by value, since the lookups answer for the
    // mode active at the time of the call.
    const std::vector<kui::Hsla> standard_laps = design_lap_colors();
    std::vector<kui::Hsla> standard_colors;
    for (auto name : color_names)
        standard_colors.push_back(design_color(name));

    set_active_color_vision(ColorVision::blue_yellow);
    for (std::size_t i = 0; i < color_names.size(); ++i)
        EXPECT_EQ(design_color(color_names[i]), standard_colors[i]) << color_names[i];
    std::vector<kui::Hsla> laps = design_lap_colors();
    ASSERT_EQ(laps.size(), 9u);
    const char* changed[] = {"#F3DE90", "#B7B5FC", "#A7D91D", "#FF8FB1"};
    for (std::size_t i = 0; i < 9; ++i) {
        // The test's name counts laps from one: colours four to seven are indexes 3 to 6, so index
        // 3 is compared with changed[0] and index 6 with changed[3].
        if (i >= 3 && i <= 6)
            EXPECT_EQ(laps[i], hex(changed[i - 3])) << i;
        else
            EXPECT_EQ(laps[i], standard_laps[i]) << i;
    }
}

TEST_F(ColorVisionTest, VisualizationRecordIsReadyInEveryMode) {
    for (auto mode : {ColorVision::standard, ColorVision::red_green, ColorVision::blue_yellow}) {
        set_active_color_vision(mode);
        const ResolvedVisualization& v = visualization_tokens();
        EXPECT_EQ(v.minor_grid, design_color("divider").with_alpha(0.5f));
        EXPECT_EQ(v.divider, design_color("divider"));
        EXPECT_EQ(v.file_best, design_color("file_best"));
        // Pixel lengths are held divided by the 14 px root size: a cursor width of 1.5 px becomes
        // about 0.107. Fractions, opacities and the text styles' pixel sizes are held undivided.
        EXPECT_FLOAT_EQ(v.trace_width, 1.f / 14);
        EXPECT_FLOAT_EQ(v.cursor_width, 1.5f / 14);
        EXPECT_FLOAT_EQ(v.cursor_dash[0], 4.f / 14);
        EXPECT_FLOAT_EQ(v.cursor_dash[1], 4.f / 14);
        EXPECT_FLOAT_EQ(v.sector_dash[0], 3.f / 14);
        EXPECT_FLOAT_EQ(v.legend_min_height, 32.f / 14);
        EXPECT_FLOAT_EQ(v.legend_height_fraction, 0.9f);
        EXPECT_FLOAT_EQ(v.sector_opacity, 0.55f);
        EXPECT_FLOAT_EQ(v.range_outline_opacity, 0.8f);
        EXPECT_EQ(v.axis_text.font_family, "Noto Sans Mono");
        EXPECT_EQ(v.axis_text.size_px, 10.f);
        EXPECT_EQ(v.number_text.line_height_px, 20.f);
        EXPECT_EQ(v.lap_colors, design_lap_colors());
        // A second call in the same mode must return the same object, not an equal copy.
        EXPECT_EQ(&v, &visualization_tokens());
    }
}

TEST_F(ColorVisionTest, ConcurrentFirstReadersShareOneBuild) {
    set_active_color_vision(ColorVision::blue_yellow);
    std::vector<std::thread> readers;
    std::vector<const DesignTokens*> seen(8);
    // The vector has its full size before the threads start and each thread writes its own slot,
    // so no lock is needed. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&, i] { seen[i] = &design_tokens(); });
    for (auto& t : readers)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST(ColorVisionNames, LabelsMatchExactly) {
    EXPECT_EQ(ColorVision::from_label("Standard"), ColorVision::standard);
    EXPECT_EQ(ColorVision::from_label("Red\u2013green"), ColorVision::red_green);
    EXPECT_EQ(ColorVision::from_label("Blue\u2013yellow"), ColorVision::blue_yellow);
    for (const char* text :
         {"Red-green", "standard", "red_green", "STANDARD", "", "Blue\u2013yellow "})
        EXPECT_FALSE(ColorVision::from_label(text)) << text;
    // Sizes count bytes, and the en dash takes three in UTF-8: 3 + 3 + 5 = 11 here, 4 + 3 + 6 = 13
    // for the next label.
    EXPECT_EQ(ColorVision(ColorVision::red_green).label().size(), 11u);
    EXPECT_EQ(ColorVision(ColorVision::blue_yellow).label().size(), 13u);
    EXPECT_EQ(ColorVision(ColorVision::blue_yellow).stored_name(), "blue_yellow");
}

// The schema is compared as dumped text, so the order of its keys counts too. The \n in the raw
// literals is a backslash and an n, as the dump escapes a line break.
TEST(ColorVisionNames, SchemaListsTheStoredNames) {
    auto schema = ColorVision::json_schema();
    EXPECT_EQ(
        schema.dump(),
        R"({"oneOf":[{"type":"string","enum":["standard"]},)"
        R"({"type":"string","const":"red_green","description":"Protanopia, protanomaly, deuteranopia and deuteranomaly."},)"
        R"({"type":"string","const":"blue_yellow","description":"Tritanopia and tritanomaly."}],)"
        R"("description":"How colors are rendered for the person's color vision. A preference of the person: it changes\n)"
        R"(how colors look and nothing that is saved, so lap and grid color indices and palette choices\n)"
        R"(mean the same in every mode."})");
}

}  // namespace
}  // namespace orsolt::ui::design
