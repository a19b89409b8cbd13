// The numbers a script's number field shows and accepts, and the unit it shows them in.

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using settings_units::UnitSet;
using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

TEST(NumberArgument, TypedTextReportsOnlyFiniteNumbers) {
    // The whole text has to be the number, so a space on either side or a trailing letter refuses
    // it. One leading plus is accepted, two signs are not. "12." counts as complete while "1e"
    // still lacks its exponent. "1e400" is beyond the range of a double and gives no value instead
    // of infinity.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-", std::nullopt},   {"1e", std::nullopt},  {"inf", std::nullopt},
        {"NaN", std::nullopt}, {"", std::nullopt},    {"  ", std::nullopt},
        {"12.", 12.0},         {"12.5", 12.5},        {"-3", -3.0},
        {"2e3", 2000.0},       {"12a", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt},  {"\t5", std::nullopt}, {"1e400", std::nullopt},
        {"+2.5", 2.5},         {"+-2", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_argument_number(text), expected) << "'" << text << "'";
}

TEST(NumberArgument, ShownNumbersAreInTheDisplayUnitRoundedToNineDecimals) {
    const ConcreteUnit ms(telemetry::TimeUnit::Milliseconds);
    // The stored 0.3 is in seconds, so in milliseconds it is shown as 0.3 * 1000 = 300.
    EXPECT_EQ(shown_argument_number(0.3, ms), 300.0);
    EXPECT_EQ(argument_default_text(shown_argument_number(0.3, ms), ms), "300 ms");
    EXPECT_EQ(argument_default_text(1.0, std::nullopt), "1");
    // In doubles 0.1 + 0.2 is 0.30000000000000004. Rounding to nine decimals brings it back to
    // exactly the double 0.3, which is why an exact comparison holds here.
    EXPECT_EQ(shown_argument_number(0.1 + 0.2, std::nullopt), 0.3);
    // Too large to round: shown unrounded rather than as infinity.
    EXPECT_EQ(shown_argument_number(1e300, std::nullopt), 1e300);
    // The step is a hundredth of the range: (1 - 0) / 100 = 0.01.
    EXPECT_DOUBLE_EQ(argument_slider_step(0, 1), 0.01);
    // An empty range would give a step of 0 by the same division; the expected result is 2 to the
    // power of -52, the double epsilon, so the step stays above zero.
    EXPECT_EQ(argument_slider_step(2, 2), std::ldexp(1.0, -52));
}

TEST(NumberArgument, TheUnitListFollowsTheKind) {
    EXPECT_EQ(argument_units_of(CanonicalUnit::Percentage),
              (std::vector<ConcreteUnit>{telemetry::PercentageUnit::UnitFraction,
                                         telemetry::PercentageUnit::Percent}));
    EXPECT_EQ(argument_units_of(CanonicalUnit::Count).size(), 1u);
    EXPECT_TRUE(argument_units_of(CanonicalUnit::None).empty());
    EXPECT_TRUE(argument_units_of(CanonicalUnit::Custom).empty());
    EXPECT_EQ(argument_unit_state_name(ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour)),
              "Speed(KilometersPerHour)");
    EXPECT_EQ(argument_unit_state_name(std::nullopt), "");
}

TEST(NumberArgument, TheRememberedUnitCountsOnlyForItsOwnKind) {
    const std::string key = argument_unit_key("speed.luau", "smoothing");
    // The file name and the input name are joined by the control character 0x1f. A hex escape in a
    // literal runs on through every hex digit after it, and it ends here only because "s" is not
    // one; an input name starting with a digit or a to f would need the literal split after the
    // escape.
    EXPECT_EQ(key, std::string("speed.luau\x1fsmoothing"));
    ArgumentUnits units;
    // Miles per hour differs from the metric default of km/h, so the next check can only pass
    // through the remembered entry.
    units.units.emplace(key, ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_EQ(argument_display_unit(units, key, CanonicalUnit::Speed, UnitSet::Metric),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    // Another kind under the same key keeps its kind's default.
    EXPECT_EQ(argument_display_unit(units, key, CanonicalUnit::Time, UnitSet::Metric),
              ConcreteUnit(telemetry::TimeUnit::Seconds));
    // With nothing remembered under the key, the unit set decides: mph for imperial, km/h for
    // metric.
    EXPECT_EQ(argument_display_unit(units, "other", CanonicalUnit::Speed, UnitSet::Imperial),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_EQ(argument_display_unit(units, "other", CanonicalUnit::Speed, UnitSet::Metric),
              ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour));
}

// One number field of a speed input, its unit remembered under `key`.
struct SpeedField {
    // The test changes this after the first draw, while the field's id "threshold" stays the same.
    std::string key;
    kui::AnyElement render(kui::Window& window, kui::Context<SpeedField>& cx) {
        const NumberArgumentSpec spec{.unit = UnitSpec::convertible(key, CanonicalUnit::Speed),
                                      .value = 10,
                                      .default_value = 10};
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(render_number_argument("threshold", "Threshold", std::nullopt, spec, false,
                                              nullptr, window, cx.app())));
    }
};

// The unit is the kit's select: the field follows the arrow keys through the open list, Enter
// remembers the unit under the field's key, and a field drawn under the same id for another key
// remembers its choice under that key.
TEST(NumberArgument, TheUnitIsASelectThatRemembersItsChoiceUnderTheFieldsKey) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    // No unit is remembered at the start, so the first one shown has to be a default.
    install_script_argument_units(app, {});
    std::optional<kui::Entity<SpeedField>> host;
    const kui::WindowHandle handle = test_app.open_window<SpeedField>(
        {600, 200}, [&](kui::Window&, kui::Context<SpeedField>& cx) {
            // Kept so that the test can reach the view later and give it another key.
            host = cx.entity();
            return SpeedField{"speed.luau\x1fthreshold"};
        });
    // Two rounds, because a draw can queue work of its own; the second round runs it and draws the
    // outcome.
    const auto settle = [&] {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    // Finds the select by its accessibility label in the latest frame, so a caller has to settle
    // first. The result is empty if no such node was drawn.
    const auto unit_field = [&]() -> std::optional<kui::Bounds> {
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.label.view() == "Unit")
                return node.bounds;
        return std::nullopt;
    };
    // The open list draws unit names too. Only a text whose origin lies inside the field's bounds
    // counts, so a list row with the same title is not mistaken for the field's own.
    const auto field_shows = [&](std::string_view title) {
        const auto field = unit_field();
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (field && text->line.text() == title && field->contains(text->origin))
                return true;
        return false;
    };
    // Opens the list with a click and moves down `steps` rows, but leaves it open: the caller
    // presses Enter to choose. A failed assertion in here returns from the lambda only, and the
    // test goes on.
    const auto choose = [&](int steps) {
        const auto field = unit_field();
        ASSERT_TRUE(field);
        test_app.simulate_mouse_down(handle, field->center());
        test_app.simulate_mouse_up(handle, field->center());
        settle();
        for (int i = 0; i < steps; ++i) {
            test_app.simulate_keystroke(handle, "down");
            settle();
        }
    };
    // Reads the app's stored units, not the drawn ones, so it can tell a unit that is merely
    // highlighted from one that was chosen.
    const auto remembered = [&](const std::string& key) {
        const ArgumentUnits units = script_argument_units(app);
        const auto found = units.units.find(key);
        return found == units.units.end() ? std::nullopt : std::optional(found->second);
    };
    settle();
    EXPECT_TRUE(field_shows("km/h")) << "the metric default";
    choose(1);
    EXPECT_TRUE(field_shows("mph")) << "the field follows the list";
    EXPECT_FALSE(remembered("speed.luau\x1fthreshold")) << "nothing is chosen before Enter";
    test_app.simulate_keystroke(handle, "enter");
    settle();
    EXPECT_EQ(remembered("speed.luau\x1fthreshold"),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_TRUE(field_shows("mph"));

    // The same view is redrawn with another key, so whatever the select keeps under its id meets a
    // new key. The notify asks for that redraw.
    app.update(*host, [](SpeedField& f, kui::Context<SpeedField>& cx) {
        f.key = "other.luau\x1fthreshold";
        cx.notify();
    });
    settle();
    // Showing mph here would mean that the first key's choice had leaked through the shared id.
    EXPECT_TRUE(field_shows("km/h")) << "the other key's unit";
    // Two steps down from km/h pass mph and end on knots, a unit that differs from both the
    // default and the first key's choice.
    choose(2);
    test_app.simulate_keystroke(handle, "enter");
    settle();
    EXPECT_EQ(remembered("other.luau\x1fthreshold"), ConcreteUnit(telemetry::SpeedUnit::Knots));
    // The second choice must not overwrite the first key's entry.
    EXPECT_EQ(remembered("speed.luau\x1fthreshold"),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
}

}  // namespace
}  // namespace kelvanor::desk
