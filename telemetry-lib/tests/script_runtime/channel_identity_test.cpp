/*
 * Checks what makes two channels the same value and what a scripted channel knows about its own
 * declaration. The first tests cover name lookup, units, labels, key texts, hashing and map order.
 * The later ones parse script text through definition_of, then bind arguments, swap the source or
 * reset, and compare the result with the untouched value. Editing calls such as with_argument
 * return a new channel, so their result has to be kept. Questions about the declaration are
 * answered from text parsed earlier, so tests that need an unknown script use text that was not
 * parsed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fake_outing.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::FakeOuting;

// Gives each definition the path "m.luau" and no modules, so definitions made here differ only
// through their text and later edits.
ScriptedMathChannel definition_of(const std::string& source) {
    auto meta = parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, "m.luau");
}

TEST(ChannelIdentity, PredefinedNamesResolveToTheirChannels) {
    // The distance channel's name depends on the logging system, so the expected value comes from
    // the same names object as the lookup. The lookup is case-sensitive: only the lower-case
    // spelling resolves.
    auto names = MandatoryChannelNames::for_system("Logger");
    EXPECT_EQ(Channel::from_predefined_name("distance", names), Channel(names.distance()));
    EXPECT_EQ(Channel::from_predefined_name("Distance", names), std::nullopt);
    EXPECT_EQ(Channel::from_predefined_name("DISTANCE", names), std::nullopt);
    EXPECT_EQ(Channel::from_predefined_name("lateral_g", names),
              Channel(MandatoryChannel::LateralG));
    EXPECT_EQ(Channel::from_predefined_name("computed_lateral_g", names),
              Channel(ComputedChannel::LateralG));
    // The recorded and the computed lateral channel are different values that share one display
    // name, so a display name cannot serve as a key.
    EXPECT_EQ(Channel(MandatoryChannel::LateralG).display_name(), "Lateral G");
    EXPECT_EQ(Channel(ComputedChannel::LateralG).display_name(), "Lateral G");
    // Each listed name must be both recognized and resolvable, so a name added to the list without
    // a channel behind it fails here and is printed.
    for (auto name : kPredefinedNames) {
        EXPECT_TRUE(is_predefined_name(name));
        EXPECT_TRUE(Channel::from_predefined_name(name, names)) << name;
    }
    EXPECT_FALSE(is_predefined_name("top_speed"));
}

TEST(ChannelIdentity, SmoothingLayersUnitsAndAmounts) {
    FakeOuting outing;
    // The channel has a unit and no samples, which is enough because the unit lookup does not read
    // values.
    outing.recorded[{"Logger", "Oil Temp"}] = {CanonicalUnit::Temperature, {}};
    Channel oil(ChannelName{"Logger", "Oil Temp"});
    Channel twice = MathChannel::smoothed(MathChannel::smoothed(oil, 0.5), 0.2);
    EXPECT_EQ(twice.display_name(), "Smoothed Smoothed Oil Temp");
    // The unit passes through both smoothing layers, down to the recorded channel.
    EXPECT_EQ(twice.canonical_unit(outing), CanonicalUnit::Temperature);
    EXPECT_EQ(MathChannel::smoothed(oil, 1.5), MathChannel::smoothed(oil, 1.0));
    // NaN does not equal itself, so a channel that stored it would not match an equal one; it is
    // turned into the maximum 1.0 instead. Amounts are held within 0 to 1, so 1.5 becomes 1.0 and
    // -0.2 becomes 0.
    EXPECT_EQ(MathChannel::smoothed(oil, std::nan("")), MathChannel::smoothed(oil, 1.0));
    EXPECT_EQ(MathChannel::smoothed(oil, -0.2).math()->smoothed_channel()->parameter, 0u);
    EXPECT_DOUBLE_EQ(MathChannel::smoothed(oil, 1.0).math()->smoothed_channel()->amount(), 1.0);
    // CanonicalUnit::None says the channel is known to have no unit, while nullopt below says the
    // outing cannot answer for that channel.
    EXPECT_EQ(Channel(ComputedChannel::TimeGain).canonical_unit(outing), CanonicalUnit::None);
    EXPECT_EQ(Channel(ChannelName{"Logger", "Missing"}).canonical_unit(outing), std::nullopt);
    EXPECT_EQ(Channel(MandatoryChannel::Rpm).canonical_unit(outing), std::nullopt);
}

TEST(ChannelIdentity, KeyTextsAndLabels) {
    EXPECT_EQ(Channel(MandatoryChannel::Rpm).key_text(), "Mandatory:RPM");
    EXPECT_EQ(Channel(MandatoryChannel::Rpm).label(), "RPM");
    Channel oil(ChannelName{"Logger", "Oil Temp"});
    EXPECT_EQ(oil.key_text(), "Logger::Oil Temp");
    EXPECT_EQ(oil.label(), "Logger / Oil Temp");
    // The key text leaves out the smoothing amount, so 0.1 and 0.9 share one text. Code that must
    // keep them apart needs the hash or the value itself.
    EXPECT_EQ(MathChannel::smoothed(oil, 0.1).key_text(),
              MathChannel::smoothed(oil, 0.9).key_text());
    EXPECT_NE(channel_hash(MathChannel::smoothed(oil, 0.1)),
              channel_hash(MathChannel::smoothed(oil, 0.9)));
    auto scripted = MathChannel::scripted(
        definition_of("return { name = 'Power', on_sample = function() end }"));
    std::string key = scripted.key_text();
    EXPECT_EQ(key.rfind("Math:Power:", 0), 0u);
    // After the prefix with the script's name comes a suffix of fixed length, 16 characters, so
    // keys of scripts with the same name can still differ.
    EXPECT_EQ(key.size(), std::string("Math:Power:").size() + 16);
}

TEST(ChannelIdentity, OrderedMapsKeyChannelsByValue) {
    Channel oil(ChannelName{"Logger", "Oil Temp"});
    auto scripted = definition_of("return { name = 'Power', on_sample = function() end }");
    // The map treats two keys as one when neither sorts before the other, so the order has to look
    // at everything equality does, down to the smoothing amount and the bound arguments. If it
    // skipped either, entries would overwrite each other and the size would fall below 6.
    std::map<Channel, int> keyed;
    keyed[Channel(BaseChannel::Speed)] = 1;
    keyed[oil] = 2;
    keyed[MathChannel::smoothed(oil, 0.25)] = 3;
    keyed[MathChannel::smoothed(oil, 0.5)] = 4;
    keyed[MathChannel::scripted(scripted)] = 5;
    keyed[MathChannel::scripted(scripted.with_argument("x", ScriptArgBinding{2.0}))] = 6;
    EXPECT_EQ(keyed.size(), 6u);
    // Equal values find the same entry.
    EXPECT_EQ(keyed.at(MathChannel::smoothed(Channel(ChannelName{"Logger", "Oil Temp"}), 0.25)), 3);
    EXPECT_EQ(keyed.at(MathChannel::scripted(scripted)), 5);
}

TEST(ChannelIdentity, WholeIdentifierSearch) {
    struct Case {
        const char* text;
        bool names;
    };
    // Underscores and digits belong to an identifier, so top_speed, speed2 and rpm_limit do not
    // match. A dot or bracket ends one, so t.rpm and f(speed) do, whatever stands before the dot.
    for (Case c : {Case{"local x = sample.predefined.speed", true}, Case{"f(speed)", true},
                   Case{"top_speed + speed2", false}, Case{"rpm_limit", false}, Case{"t.rpm", true},
                   Case{"", false}}) {
        EXPECT_EQ(names_predefined_channel(c.text), c.names) << c.text;
    }
}

// One input of each sort the reference checks tell apart: gain falls back to a reference channel,
// extra is optional without a default, and level is a number with default 100.
constexpr const char* kReferenceInputs = R"luau(
return {
    name = "gain", on_sample = function() end,
    inputs = {
        { name = "gain", kind = "channel", default = { predefined = "time_gain" } },
        { name = "extra", kind = "channel", optional = true },
        { name = "level", kind = "number", default = 100 },
    },
}
)luau";

TEST(ScriptedDefinitions, ReferenceNeedFollowsBindingsAndDefaults) {
    ScriptedMathChannel base = definition_of(kReferenceInputs);
    EXPECT_TRUE(base.requires_reference());
    EXPECT_TRUE(base.uses_reference());
    // A binding takes the place of the default, so with gain set to speed the time_gain default no
    // longer counts as a requirement.
    auto bound = base.with_argument("gain", ScriptArgBinding{Channel(BaseChannel::Speed)});
    EXPECT_FALSE(bound.requires_reference());
    // The text still names time_gain in its default, which the text scan counts.
    EXPECT_TRUE(bound.uses_reference());
    auto optional_delta =
        bound.with_argument("extra", ScriptArgBinding{Channel(ComputedChannel::DeltaT)});
    // An optional input does not make the reference required even when bound to a delta; it only
    // counts as using one.
    EXPECT_FALSE(optional_delta.requires_reference());
    EXPECT_TRUE(optional_delta.uses_reference());
    // Reading a predefined name in the text uses the reference context, but
    // requires no reference lap.
    auto reads_speed = definition_of(
        "return { name = 's', on_sample = function(s, sample) return sample.predefined.speed end "
        "}");
    EXPECT_TRUE(reads_speed.uses_reference());
    EXPECT_FALSE(reads_speed.requires_reference());
    EXPECT_FALSE(reads_speed.requires_reference_lap());
}

// A script needs a reference lap through any input bound to a channel measured against it,
// optional ones too, through a default of such a channel left without a channel binding, or by
// naming such a channel in its text.
TEST(ScriptedDefinitions, ReferenceLapNeedCountsOptionalInputsAndTheText) {
    ScriptedMathChannel base = definition_of(kReferenceInputs);
    EXPECT_TRUE(base.requires_reference_lap()) << "its default and its text name time_gain";
    ScriptedMathChannel optional_delta = definition_of(R"luau(
return { name = "maybe", on_sample = function() end,
    inputs = { { name = "extra", kind = "channel", optional = true } } }
)luau");
    // The optional input is unbound and the text names no reference channel, so nothing asks for a
    // lap until the binding below.
    EXPECT_FALSE(optional_delta.requires_reference_lap());
    optional_delta =
        optional_delta.with_argument("extra", ScriptArgBinding{Channel(ComputedChannel::DeltaT)});
    EXPECT_TRUE(optional_delta.requires_reference_lap());
    EXPECT_TRUE(
        MathChannel::smoothed(MathChannel::scripted(optional_delta), 0.5).requires_reference_lap())
        << "a smoothed script answers for the script";
    // The script declares no inputs, so the field name delta_t in its text is the only thing that
    // can give this answer.
    EXPECT_TRUE(
        definition_of("return { name = 'd', on_sample = function(s, x) return x.delta_t end }")
            .requires_reference_lap());
}

// When a script's declaration changes, a channel keeps the arguments of the
// inputs it still declares with the same kind and drops the others.
TEST(ScriptedDefinitions, ARefreshedDeclarationDropsArgumentsOfGoneOrChangedInputs) {
    ScriptedMathChannel channel = definition_of(R"luau(
return { name = "before", on_sample = function() end, inputs = {
    { name = "kept", kind = "channel" }, { name = "level", kind = "number" },
    { name = "now_number", kind = "channel" }, { name = "gone", kind = "number" } } }
)luau");
    const ScriptArgBinding speed{
        *Channel::from_predefined_name("speed", MandatoryChannelNames::for_system("t"))};
    channel = channel.with_argument("kept", speed)
                  .with_argument("level", ScriptArgBinding{2.0})
                  .with_argument("now_number", speed)
                  .with_argument("gone", ScriptArgBinding{1.0});
    ASSERT_EQ(channel.args->size(), 4u);
    // Only the source is replaced, so name and arguments still describe the old declaration until
    // refresh_declaration reads the new text. A new string is made because the old one is const
    // and may be shared with copies.
    channel.source = std::make_shared<const std::string>(R"luau(
return { name = "after", on_sample = function() end, inputs = {
    { name = "kept", kind = "channel" }, { name = "level", kind = "number" },
    { name = "now_number", kind = "number" } } }
)luau");
    const ScriptedMathChannel refreshed = channel.refresh_declaration();
    EXPECT_EQ(*refreshed.name, "after");
    std::vector<std::string> names;
    for (const auto& [name, binding] : *refreshed.args)
        names.push_back(name);
    // now_number goes because its channel binding does not suit a number input, and gone because
    // it is no longer declared. The two left come out in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "level"}));
    EXPECT_EQ(refreshed.args->at("kept"), speed);
    EXPECT_EQ(*refreshed.args->at("level").number(), 2.0);
}

// Resetting drops every choice the user made on top of the declaration; a script whose
// declaration was never read can only lose its arguments.
TEST(ScriptedDefinitions, ResettingArgumentsStartsAgainFromTheDeclaration) {
    const script_modules::ScriptModules modules(
        "gain.luau", {{"helpers.luau", std::make_shared<const std::string>("return {}")}});
    auto meta = parse_script_meta_cached(kReferenceInputs, modules);
    ASSERT_TRUE(meta) << meta.error().fmt();
    const ScriptedMathChannel declared =
        ScriptedMathChannel::from_declaration(**meta, kReferenceInputs, "gain.luau")
            .with_modules(modules);
    // Changes everything the reset has to undo: both bindings, the settings and the number form.
    ScriptedMathChannel edited =
        declared.with_argument("gain", ScriptArgBinding{Channel(BaseChannel::Speed)})
            .with_argument("level", ScriptArgBinding{3.0});
    edited.settings = settings_snapshot({{"Brake threshold", SettingValue::make(3, "bar")}});
    edited.explicit_numbers = false;
    // Checked first so that the requirement seen after the reset can only come from the restored
    // default.
    ASSERT_FALSE(edited.requires_reference());

    const ScriptedMathChannel reset = edited.reset_arguments();
    EXPECT_EQ(reset, declared);
    EXPECT_EQ(reset.source_hash(), declared.source_hash()) << "the modules stay";
    EXPECT_TRUE(reset.requires_reference()) << "the reference default is back in force";

    ScriptedMathChannel never_parsed = edited;
    // This text was not parsed before, so no declaration is known for it. The reset then has
    // nothing to restore from and clears the arguments alone.
    never_parsed.source = std::make_shared<const std::string>("-- never parsed\nreturn {}");
    ScriptedMathChannel emptied = never_parsed;
    emptied.args = std::make_shared<const ScriptArgs>();
    EXPECT_EQ(never_parsed.reset_arguments(), emptied)
        << "name, units, settings, input context and the older number form are kept";
}

TEST(ScriptedDefinitions, EditingMakesNewValues) {
    ScriptedMathChannel base = definition_of(kReferenceInputs);
    // The value differs from the default 100 by only about 1e-13. In the older form, marked by
    // explicit_numbers being false, such a number counts as the default, so the conversion drops
    // the argument; 100.001 below is far enough off to stay.
    auto with_number = base.with_argument("level", ScriptArgBinding{100.0000000000001});
    with_number.explicit_numbers = false;
    // This only looks the declaration up; it succeeds because definition_of has already parsed the
    // same text with the same empty modules.
    auto meta = cached_script_meta(kReferenceInputs, {});
    ASSERT_TRUE(meta);
    EXPECT_FALSE(with_number.with_explicit_numbers(*meta).argument("level"));
    auto distinct = base.with_argument("level", ScriptArgBinding{100.001});
    distinct.explicit_numbers = false;
    EXPECT_TRUE(distinct.with_explicit_numbers(*meta).argument("level"));
    EXPECT_NE(base, with_number);
    // Removing the argument and converting the number form undoes both edits, so the value equals
    // the untouched base again.
    EXPECT_EQ(base, with_number.with_argument("level", std::nullopt).with_explicit_numbers(*meta));

    // gain and level have defaults and extra is optional, so nothing is missing and the list is
    // empty. For text without a known declaration the answer is nullopt, meaning unknown.
    EXPECT_EQ(base.unbound_required_inputs(), std::vector<std::string>{});
    auto never_parsed = base;
    never_parsed.source = std::make_shared<const std::string>("return {}");
    EXPECT_EQ(never_parsed.unbound_required_inputs(), std::nullopt);

    ScriptSettings settings = {{"Brake threshold", SettingValue::make(3, "bar")},
                               {"Unused", SettingValue::make(1, "  ")}};
    auto with_settings =
        base.with_settings(*parse_script_meta_cached(
                                "return { name = 'x', on_sample = function() end, inputs = { "
                                "{ name = 'b', kind = 'number', setting = 'Brake threshold' } } }",
                                {})
                                .value(),
                           settings);
    // Only settings named by a declared input are taken over, so "Unused" is left out. Its unit of
    // blanks was already turned into no unit by SettingValue::make.
    ASSERT_EQ(with_settings.settings->size(), 1u);
    EXPECT_EQ(with_settings.settings->begin()->second.unit, "bar");
    EXPECT_EQ(settings.at("Unused").unit, std::nullopt);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
