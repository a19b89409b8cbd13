/*
 * Exercises the functions behind the axis settings fields, which turn typed text into limits,
 * reference values and labels and turn stored numbers back into text. Edits return changed
 * settings instead of altering the ones passed in, and text that cannot be used yields no result.
 * The tests also cover the repair of limits for a logarithmic scale and the bounds of trace
 * styles.
 */
#include "kelvanor-desk/axis/axis_settings_fields.hpp"
#include "kelvanor-desk/axis/axis_field_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk::axis {
namespace {

using Kind = AxisLimit::Kind;

TEST(AxisSettingsFields, LimitTextsReadAsAutomaticManualOrInvalid) {
    struct Case {
        std::string_view text;
        Kind kind;
        double value;
    };
    // Blank text means automatic, as does "auto" in either case. A number has to fill the whole
    // text apart from surrounding spaces, and it must be finite.
    const std::vector<Case> cases = {
        {"auto", Kind::automatic, 0.0}, {"AUTO", Kind::automatic, 0.0},
        {"   ", Kind::automatic, 0.0},  {"", Kind::automatic, 0.0},
        {" 12.5 ", Kind::manual, 12.5}, {"-3", Kind::manual, -3.0},
        {"12abc", Kind::invalid, 0.0},  {"inf", Kind::invalid, 0.0},
        {"nan", Kind::invalid, 0.0},    {"autos", Kind::invalid, 0.0},
    };
    for (const Case& c : cases) {
        const AxisLimit limit = parse_axis_limit(c.text);
        EXPECT_EQ(limit.kind, c.kind) << c.text;
        // The value carries meaning only for a manual limit, so it is not compared for the other
        // kinds.
        if (c.kind == Kind::manual) {
            EXPECT_EQ(limit.value, c.value) << c.text;
        }
    }
    AxisSettings settings;
    settings.min = 4.0;
    settings.min_auto = false;
    // The last argument picks the limit: true edits the minimum, false the maximum.
    const auto automatic = with_limit_text(settings, "Auto", true);
    ASSERT_TRUE(automatic);
    EXPECT_TRUE(automatic->min_auto);
    EXPECT_EQ(automatic->min, 4.0);  // the stored number stays
    EXPECT_FALSE(with_limit_text(settings, "12abc", true));
    EXPECT_EQ(with_limit_text(settings, "7", false)->max, 7.0);
}

TEST(AxisSettingsFields, MinAndMaxAreMarkedAsTheUserTypes) {
    struct Case {
        std::string_view min;
        std::string_view max;
        bool logarithmic;
        bool min_valid;
        bool max_valid;
    };
    // Two manual limits out of order mark both fields, and an automatic one has nothing to be
    // compared with. On a logarithmic scale, a limit that is not above zero is marked by itself,
    // so "0" and "10" mark only the minimum. Unreadable text marks its own field and leaves the
    // other to be judged alone.
    const std::vector<Case> cases = {
        {"5", "5", false, false, false},  {"5", "auto", false, true, true},
        {"0", "10", true, false, true},   {"1", "-1", true, false, false},
        {"0", "auto", true, false, true}, {"abc", "1", false, false, true},
        {"1", "abc", false, true, false}, {"abc", "-1", true, false, false},
        {"0", "10", false, true, true},
    };
    for (const Case& c : cases) {
        const AxisLimitMarks marks = axis_limit_marks(c.min, c.max, c.logarithmic);
        EXPECT_EQ(marks.min_valid, c.min_valid) << c.min << " " << c.max;
        EXPECT_EQ(marks.max_valid, c.max_valid) << c.min << " " << c.max;
    }
}

TEST(AxisSettingsFields, TurningTheScaleLogarithmicRepairsTheLimits) {
    struct Case {
        double min;
        double max;
        double repaired_min;
        double repaired_max;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A minimum that is not above zero becomes 0.1, then a maximum not above the minimum becomes
    // ten times it. So -5 and -1 turn into 0.1 and 1, while 2 and 2 turn into 2 and 20. NaN is
    // replaced in the same way.
    const std::vector<Case> cases = {
        {0.0, 10.0, 0.1, 10.0}, {-5.0, -1.0, 0.1, 1.0}, {0.0, 1.0, 0.1, 1.0},
        {2.0, 2.0, 2.0, 20.0},  {nan, nan, 0.1, 1.0},
    };
    for (const Case& c : cases) {
        AxisSettings settings;
        settings.min = c.min;
        settings.max = c.max;
        const AxisSettings log = with_logarithmic_toggled(settings);
        EXPECT_TRUE(log.logarithmic);
        EXPECT_DOUBLE_EQ(log.min, c.repaired_min) << c.min;
        EXPECT_DOUBLE_EQ(log.max, c.repaired_max) << c.max;
        const AxisSettings linear = with_logarithmic_toggled(log);
        EXPECT_FALSE(linear.logarithmic);
        EXPECT_EQ(linear.min, log.min);  // turning it off repairs nothing
        EXPECT_EQ(linear.max, log.max);
    }
    EXPECT_EQ(axis_limit_text(0.1, false), "0.1");
    EXPECT_EQ(axis_limit_text(1.0, false), "1");
    // The flag marks the limit as automatic, which leaves the text empty even though a number is
    // stored. An infinite limit is also written as empty.
    EXPECT_EQ(axis_limit_text(1.0, true), "");
    EXPECT_EQ(axis_limit_text(std::numeric_limits<double>::infinity(), false), "");
}

TEST(AxisSettingsFields, TextsOfValuesNamesAndLines) {
    EXPECT_EQ(format_axis_value(0.1 + 0.2), "0.3");
    EXPECT_EQ(format_axis_value(1234567.0), "1234567");
    EXPECT_EQ(format_axis_value(-0.0), "0");
    EXPECT_EQ(format_axis_value(-0.0000001), "0");
    EXPECT_EQ(format_axis_value(62.13711922373339), "62.137119");
    // A widget axis's reference line keeps three digits after the point.
    EXPECT_EQ(fixed_value_text(62.13711922373339, 3), "62.137");
    EXPECT_EQ(fixed_value_text(100.0 / 3.6, 3), "27.778");
    EXPECT_EQ(fixed_value_text(2.5, 3), "2.5");
    EXPECT_EQ(fixed_value_text(-0.0001, 3), "0");
    EXPECT_EQ(axis_display_name("  Speed ", 3), "Speed");
    // The index counts from zero and is used only when the trimmed name is empty, so axis 0 reads
    // "Axis 1".
    EXPECT_EQ(axis_display_name("   ", 0), "Axis 1");
    EXPECT_TRUE(is_valid_reference_label(std::string(32, 'a')));
    EXPECT_TRUE(is_valid_reference_label("\u00e9\u00e9"));  // characters, not bytes
    EXPECT_FALSE(is_valid_reference_label(std::string(33, 'a')));
    // Control characters are refused, both the ASCII tab and U+0085 beyond ASCII.
    EXPECT_FALSE(is_valid_reference_label("a\tb"));
    EXPECT_FALSE(is_valid_reference_label("a\u0085b"));
    EXPECT_EQ(parse_reference_value(" 50 "), 50.0);
    // Empty text is no value here, unlike in a limit field, where it means automatic.
    EXPECT_FALSE(parse_reference_value(""));
    EXPECT_FALSE(parse_reference_value("inf"));
    EXPECT_FALSE(parse_reference_value("NaN"));
    EXPECT_EQ(parse_reference_value("\u00a012.5\u3000"), 12.5) << "Unicode spaces around it";
    EXPECT_EQ(parse_reference_value("1e3"), 1000.0);
    EXPECT_FALSE(parse_reference_value("12,5"));
    EXPECT_FALSE(parse_reference_value("-Infinity"));
    // Position 0 stands for no colour, so colour index 2 sits at position 3, and the two functions
    // undo each other.
    EXPECT_EQ(reference_color_position(std::nullopt), 0U);
    EXPECT_EQ(reference_color_position(2U), 3U);
    EXPECT_EQ(reference_color_index(0), std::nullopt);
    EXPECT_EQ(reference_color_index(3), 2U);
}

TEST(AxisSettingsFields, TraceStylesStayWithinTheirBounds) {
    TraceSettings style;
    EXPECT_TRUE(is_valid_trace_style(style));
    // Each pair breaks just one bound and keeps the other value within its own, so every refusal
    // can be traced to a single field.
    for (const auto& [opacity, radius] : std::vector<std::pair<double, float>>{
             {1.01, 1.5F}, {-0.1, 1.5F}, {0.5, 0.4F}, {0.5, 8.5F}, {0.5, std::nanf("")}}) {
        style.fill_opacity = opacity;
        style.point_radius = radius;
        EXPECT_FALSE(is_valid_trace_style(style)) << opacity << " " << radius;
    }
    // The upper bounds themselves are allowed: an opacity of 1 and a radius of 8.
    style.fill_opacity = 1.0;
    style.point_radius = 8.0F;
    EXPECT_TRUE(is_valid_trace_style(style));
}

}  // namespace
}  // namespace kelvanor::desk::axis
