/*
 * Checks how a script's declared inputs are matched with what the user bound, the script settings
 * and the outing, and how the texts involved are validated. Channel inputs are resolved against a
 * FakeOuting, giving a channel or a refusal message; number inputs give a clamped number or an
 * error. The last tests cover the rules for setting names, values and units, and the equivalence
 * of differently written unit texts. Expected messages are compared whole, so a change of wording
 * in the resolver has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_outing.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::FakeOuting;

// Each channel input made here is named "input", which is the name the expected messages quote;
// number_input uses "n" in the same way.
ScriptInputDecl channel_input(std::optional<CanonicalUnit> unit,
                              std::optional<ChannelDefault> default_channel = std::nullopt) {
    ChannelInputDecl decl;
    decl.canonical_unit = unit;
    decl.default_channel = std::move(default_channel);
    return {"input", std::nullopt, decl};
}

ScriptInputDecl number_input(NumberInputDecl decl) {
    return {"n", std::nullopt, decl};
}

std::string resolution(const ResolvedChannelInput& resolved) {
    // Folding both results into one string lets a single column of the table hold either an
    // accepted channel's key, marked "ok:", or the exact refusal.
    return resolved.result ? "ok:" + resolved.result->key_text() : resolved.result.error();
}

TEST(ChannelInputResolution, RefusalsInTheirOrder) {
    // Oil is recorded by one system and Dup by two, so a lookup by bare name finds the first and
    // is ambiguous for the second. Throttle is left without a role on purpose; it is bound further
    // down.
    FakeOuting outing;
    outing.roles[MandatoryChannel::Brake] = {{"Logger", "Brake"}, CanonicalUnit::Pressure};
    outing.recorded[{"Logger", "Oil"}] = {CanonicalUnit::Temperature, {}};
    outing.recorded[{"A", "Dup"}] = {CanonicalUnit::Count, {}};
    outing.recorded[{"B", "Dup"}] = {CanonicalUnit::Count, {}};
    Channel brake(MandatoryChannel::Brake);
    Channel delta(ComputedChannel::DeltaT);
    Channel track(ComputedChannel::TrackDistance);
    Channel smoothed_track = MathChannel::smoothed(track, 0.5);
    ChannelDefault speed_default{ChannelDefault::Predefined{"speed"}};
    struct Case {
        const char* what;
        ScriptInputDecl input;
        // Does not own the channel: it points at the locals above, which must outlive the table.
        // Null means that nothing is bound.
        const Channel* binding;
        std::string result;
    };
    // An explicit binding is final: delta fails for want of a reference lap even though the speed
    // default would have worked. The default is consulted only when the binding is null.
    const std::vector<Case> cases = {
        {"other kind without unit", channel_input(std::nullopt), &brake, "ok:Mandatory:Brake"},
        {"declared percentage on pressure", channel_input(CanonicalUnit::Percentage), &brake,
         "Incompatible channel unit: expected Percentage, found Pressure"},
        {"explicit delta wins over a working default", channel_input(std::nullopt, speed_default),
         &delta, "A reference lap is required"},
        {"no binding, no default", channel_input(std::nullopt), nullptr,
         "Bind channel 'input' or declare a default"},
        {"default used", channel_input(CanonicalUnit::Speed, speed_default), nullptr, "ok:Speed"},
        {"track distance without track", channel_input(std::nullopt), &track,
         "Track geometry is required"},
        {"smoothed track distance judged by availability", channel_input(std::nullopt),
         &smoothed_track, "ok:Smoothed Track Distance"},
        {"recorded by unique name",
         channel_input(std::nullopt, ChannelDefault{ChannelDefault::Recorded{"Oil", std::nullopt}}),
         nullptr, "ok:Logger::Oil"},
        {"recorded by name the outing lacks",
         channel_input(std::nullopt,
                       ChannelDefault{ChannelDefault::Recorded{"Nope", std::nullopt}}),
         nullptr, "Channel is unavailable in this outing"},
        {"recorded by an ambiguous name",
         channel_input(std::nullopt, ChannelDefault{ChannelDefault::Recorded{"Dup", std::nullopt}}),
         nullptr, "Recorded channel 'Dup' is ambiguous; specify its system"},
        {"number input", number_input({}), &brake, "This input is not a channel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolution(resolve_channel_input(c.input, c.binding, outing, false)), c.result)
            << c.what;
    }
    // A binding to a role that the outing does not fill is refused, just like a recorded name it
    // lacks.
    Channel throttle(MandatoryChannel::Throttle);
    EXPECT_EQ(
        resolution(resolve_channel_input(channel_input(std::nullopt), &throttle, outing, false)),
        "Channel is unavailable in this outing");
    // The same delta binding that the table sees refused resolves once the last argument is true,
    // so that flag stands for the reference lap being there.
    EXPECT_EQ(resolution(resolve_channel_input(channel_input(std::nullopt), &delta, outing, true)),
              "ok:Delta T");
}

TEST(NumberInputResolution, ExplicitSettingDefaultAndClamp) {
    NumberInputDecl bounded;
    bounded.default_value = 0.3;
    bounded.min = 0;
    bounded.max = 1;
    NumberInputDecl needs_setting;
    needs_setting.setting = "Shift rpm";
    needs_setting.required = true;
    NumberInputDecl kilograms;
    kilograms.setting = "Ballast";
    kilograms.concrete_unit = ConcreteUnit(WeightUnit::Kilograms);
    ScriptSettings none;
    ScriptSettings pounds = {{"Ballast", SettingValue::make(250, "lb")}};
    ScriptSettings plain = {{"Ballast", SettingValue::make(250, std::nullopt)}};
    ScriptSettings speed = {{"Ballast", SettingValue::make(250, "km/h")}};
    ScriptSettings unknown = {{"Ballast", SettingValue::make(250, "stone-ish")}};
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // An explicit 5 is pulled to the maximum of 1 instead of being refused.
    EXPECT_EQ(resolve_number_input(number_input(bounded), 5.0, none), 1.0);
    // An explicit NaN counts as no value at all, so the default of 0.3 is used; clamping would not
    // have removed it.
    EXPECT_EQ(resolve_number_input(number_input(bounded), nan, none), 0.3);
    EXPECT_EQ(resolve_number_input(number_input(needs_setting), std::nullopt, none).error(),
              "input 'n' needs the script setting 'Shift rpm', which is not set");
    // With the setting still missing, dropping the required flag turns the error into a fallback
    // to the default of 1200.
    needs_setting.required = false;
    needs_setting.default_value = 1200;
    EXPECT_EQ(resolve_number_input(number_input(needs_setting), std::nullopt, none), 1200.0);
    // A setting in another Weight unit is converted. The tolerance covers rounding, since the
    // expected value is computed separately.
    EXPECT_NEAR(*resolve_number_input(number_input(kilograms), std::nullopt, pounds),
                ConcreteUnit(WeightUnit::Pounds).to_canonical(250), 1e-9);
    // A setting without a unit is taken to be in the input's own unit already, so 250 stays 250.
    EXPECT_EQ(resolve_number_input(number_input(kilograms), std::nullopt, plain), 250.0);
    // A known unit of another quantity gets its own message, distinct from the one for a text that
    // is no unit at all.
    EXPECT_EQ(resolve_number_input(number_input(kilograms), std::nullopt, speed).error(),
              "setting 'Ballast' is in km/h, but input 'n' expects a Weight unit");
    EXPECT_EQ(resolve_number_input(number_input(kilograms), std::nullopt, unknown).error(),
              "setting 'Ballast': unknown unit 'stone-ish' (use a unit such as \"kg\", \"km/h\", "
              "\"bar\", \"%\" or \"s\", or none for a plain number)");
    // The input's type is checked first, so a valid explicit value does not help a channel input.
    EXPECT_EQ(resolve_number_input(channel_input(std::nullopt), 1.0, none).error(),
              "input 'input' is not a number");
}

TEST(ScriptSettingValidation, NamesValuesAndUnits) {
    // An empty optional means the setting is acceptable; otherwise it holds the sentence to show.
    EXPECT_EQ(validate_script_setting("ok", SettingValue::make(1, "bar")), std::nullopt);
    EXPECT_EQ(validate_script_setting(" lead", SettingValue::make(1, std::nullopt)),
              "A setting name cannot start or end with a space.");
    EXPECT_EQ(validate_script_setting("x", SettingValue::make(INFINITY, std::nullopt)),
              "Setting 'x' needs a finite number.");
    EXPECT_EQ(validate_script_setting("x", SettingValue::make(1, "furlongs")),
              "Setting 'x': unknown unit 'furlongs' (use a unit such as \"kg\", \"km/h\", \"bar\", "
              "\"%\" or \"s\", or none for a plain number)");
}

TEST(UnitTextNormalisation, CanonicalForms) {
    struct Case {
        const char* text;
        const char* normalised;
    };
    // Some literals are split after an escape because a following C, F, A or a is itself a hex
    // digit and would be read as part of it. Among the cases, blanks around the slash vanish but a
    // tab between letters stays, and only the plain letter after the two-byte character changes
    // case.
    for (Case c :
         {Case{"\xC2\xB0"
               "C",
               "degc"},
          Case{"M/S\xC2\xB2", "m/s2"}, Case{"  Km / H ", "km/h"}, Case{"\xE2\x84\x89", "f"},
          Case{"\xCE\xA9"
               "A",
               "\xCE\xA9"
               "a"},
          Case{"\tm\ts\t", "m\ts"}, Case{"   ", ""}, Case{"", ""},
          Case{"\xC2\xBA"
               "F",
               "degf"}}) {
        // The normalised text itself is not visible here, so both spellings are parsed and the
        // resulting units compared.
        EXPECT_EQ(ConcreteUnit::parse(c.text), ConcreteUnit::parse(c.normalised)) << c.text;
    }
    // Blank text parses to "no unit", which is a valid result. The next line ties a loosely
    // written text to one specific unit, which the pairs above cannot do.
    EXPECT_EQ(ConcreteUnit::parse("  "), ConcreteUnit::none());
    EXPECT_EQ(ConcreteUnit::parse("Km / H"), ConcreteUnit(SpeedUnit::KilometersPerHour));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
