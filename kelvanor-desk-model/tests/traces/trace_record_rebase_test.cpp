// A trace's saved record after the math channel library or the script settings changed: the
// channel follows the library's definition and the settings its script reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "kelvanor-desk-model/traces/reload/trace_record_rebase.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptArgBinding;
using telemetry::scripting::ScriptedMathChannel;
using telemetry::scripting::ScriptSettings;
using telemetry::scripting::SettingValue;

// The factor is pasted into the source as text, so two factors give scripts that differ in source
// but share their name and inputs. Input v defaults to the speed channel, and k takes its value
// from the setting named gain.
std::string script(const std::string& name, const std::string& factor) {
    return "return { name = '" + name +
           "', inputs = { { name = 'v', kind = 'channel', default = { predefined = 'speed' } }, "
           "{ name = 'k', kind = 'number', setting = 'gain', default = 1 } }, "
           "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = "
           "sample.channels.v * s.k * " +
           factor + " }) end }";
}

// Builds the channel from what the script itself declares, so its name comes from the source and
// not from the file. Without a file it is an inline channel.
ScriptedMathChannel definition(const std::string& source, std::optional<std::string> file) {
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, std::move(file));
}

// Generation 7, the fresh cells and the dashed line are there to be recognised: a rebase that
// rebuilt the snapshot instead of changing only its channel would lose them.
TraceSnapshot record_of(std::optional<Channel> channel) {
    TraceSnapshot snapshot;
    snapshot.generation = 7;
    snapshot.cells = std::make_shared<TraceSharedCells>();
    snapshot.record.channel = std::move(channel);
    snapshot.record.line_style = LineStyle::Dashed;
    return snapshot;
}

// Only for a snapshot whose channel is a scripted math channel, as nothing is checked on the way.
// The reference points into the snapshot, which has to live as long as it is used.
const ScriptedMathChannel& scripted_of(const TraceSnapshot& snapshot) {
    return *snapshot.record.channel->math()->scripted_channel();
}

// An empty result means there is nothing to replace, so the caller can tell an untouched record
// from a rebased one without comparing them.
TEST(TraceRecordRebase, RecordsThatStayAsTheyAreGiveNothing) {
    const ScriptedMathChannel saved = definition(script("boost", "1"), "boost.luau");
    const MathChannelDefinitions library{saved};
    struct Case {
        const char* name;
        std::optional<Channel> channel;
    };
    // The last case differs from the library's entry in name and source and has no file, so none
    // of the ways to find a definition applies.
    const std::vector<Case> cases = {
        {"no channel", std::nullopt},
        {"a recorded channel", Channel(BaseChannel::Speed)},
        {"a math channel the library holds as it is", MathChannel::scripted(saved)},
        {"a math channel the library does not know",
         MathChannel::scripted(definition(script("other", "1"), std::nullopt))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(rebase_trace_record(record_of(c.channel), library, {}));
    }
}

// Heading is bound in place of the script's default, speed. If the rebase took the library's
// definition whole, the argument would be gone and the check on v would fail.
TEST(TraceRecordRebase, AChannelFollowsTheLibrarysDefinitionAndKeepsItsArguments) {
    ScriptedMathChannel saved = definition(script("boost", "1"), "boost.luau");
    saved = saved.with_argument("v", ScriptArgBinding{Channel(BaseChannel::Heading)});
    const ScriptedMathChannel edited = definition(script("boost", "2"), "boost.luau");
    // Declared name and source both differ from the saved channel, which leaves the file as the
    // only link between them.
    const ScriptedMathChannel renamed = definition(script("boost 2", "3"), "boost.luau");

    struct Case {
        const char* name;
        MathChannelDefinitions library;
        const ScriptedMathChannel* expected;
    };
    const std::vector<Case> cases = {
        {"found by its script file", {edited}, &edited},
        {"found by its script file when its declared name changed", {renamed}, &renamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceSnapshot record = record_of(MathChannel::scripted(saved));
        // The settings are empty, so whatever changes here comes from the library.
        const auto rebased = rebase_trace_record(record, c.library, {});
        ASSERT_TRUE(rebased);
        EXPECT_EQ(*scripted_of(*rebased).source, *c.expected->source);
        EXPECT_EQ(*scripted_of(*rebased).name, *c.expected->name);
        const auto argument = scripted_of(*rebased).argument("v");
        ASSERT_TRUE(argument && argument->channel());
        EXPECT_EQ(*argument->channel(), Channel(BaseChannel::Heading));
        EXPECT_EQ(rebased->generation, 7u);
        // Compares the shared pointers: the rebased snapshot must share the record's cells, not
        // hold a copy of them.
        EXPECT_EQ(rebased->cells, record.cells);
        EXPECT_EQ(rebased->record.line_style, LineStyle::Dashed);
    }
}

// An argument whose input the library's script now declares of another kind is dropped: a
// channel bound to an input that is now a number no longer binds it.
TEST(TraceRecordRebase, AnArgumentOfAnInputNowOfAnotherKindIsDropped) {
    ScriptedMathChannel saved = definition(script("boost", "1"), "boost.luau");
    saved = saved.with_argument("v", ScriptArgBinding{Channel(BaseChannel::Heading)});
    // Input v keeps its name but turns from a channel into a number, so matching arguments by name
    // alone would carry the old binding over.
    const std::string numbers =
        "return { name = 'boost', inputs = { { name = 'v', kind = 'number', default = 2 }, "
        "{ name = 'k', kind = 'number', setting = 'gain', default = 1 } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    const ScriptedMathChannel edited = definition(numbers, "boost.luau");
    // The new definition is still taken although the argument does not fit it; only the binding is
    // lost, and v falls back to its declared default of 2.
    const auto rebased = rebase_trace_record(record_of(MathChannel::scripted(saved)), {edited}, {});
    ASSERT_TRUE(rebased);
    EXPECT_EQ(*scripted_of(*rebased).source, numbers);
    EXPECT_FALSE(scripted_of(*rebased).argument("v"));
}

// A channel is found by its script file, else by the name its script declares, else by a
// library script of the same source; a channel of another name and source keeps its own.
TEST(TraceRecordRebase, AChannelIsFoundByItsFileItsNameOrItsSource) {
    // Takes the channel by value and gives that copy a new name object, so the definition passed
    // in keeps its own name. The source is untouched and still matches the library's.
    const auto unnamed = [](ScriptedMathChannel channel) {
        channel.name = std::make_shared<const std::string>();
        return channel;
    };
    const ScriptedMathChannel library_boost = definition(script("boost", "2"), "boost.luau");
    const ScriptedMathChannel library_lift = definition(script("lift", "5"), "lift.luau");
    // Lift stands before boost on purpose for the checks: a search that settled for the first
    // entry would give the boost cases the wrong definition.
    const MathChannelDefinitions library{library_lift, library_boost};
    struct Case {
        const char* name;
        ScriptedMathChannel saved;
        const ScriptedMathChannel* expected;  // none: the record stays as it is
    };
    // The file is compared with its folder, so old/boost.luau does not match boost.luau and the
    // lookup goes on to the name.
    const Case cases[] = {
        {"a file renamed outside the program, by its declared name",
         definition(script("boost", "1"), "old/boost.luau"), &library_boost},
        {"an inline channel, by its declared name", definition(script("boost", "3"), std::nullopt),
         &library_boost},
        {"a file moved away whose saved name was lost, by its source",
         unnamed(definition(script("lift", "5"), "gone.luau")), &library_lift},
        {"another name and source", definition(script("drag", "2"), "drag.luau"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rebound =
            rebase_trace_record(record_of(MathChannel::scripted(c.saved)), library, {});
        // Checks both directions at once: a missing rebase and an unwanted one each stop the test
        // before the result is read.
        ASSERT_EQ(rebound.has_value(), c.expected != nullptr);
        if (!c.expected)
            continue;
        // The rebased channel also takes over the library's file, so an inline channel gains
        // boost.luau. In the lift case the source was equal from the start, and only this line
        // shows that the channel was rebound.
        EXPECT_EQ(scripted_of(*rebound).file_name_text(), c.expected->file_name_text());
        EXPECT_EQ(*scripted_of(*rebound).source, *c.expected->source);
    }
}

TEST(TraceRecordRebase, SmoothingAndBoundMathChannelsAreResolvedInside) {
    const ScriptedMathChannel saved = definition(script("boost", "1"), "boost.luau");
    const ScriptedMathChannel edited = definition(script("boost", "2"), "boost.luau");
    // The scripted channel sits one level down, so resolving must look through the smoothing and
    // rebuild it around the new definition.
    const Channel smoothed = MathChannel::smoothed(MathChannel::scripted(saved), 0.25);

    const auto resolved = resolve_channel(smoothed, {edited});
    ASSERT_TRUE(resolved);
    const auto* outer = resolved->math()->smoothed_channel();
    ASSERT_NE(outer, nullptr);
    // 0.25 is a power of two and survives the way through a floating-point fraction exactly, so
    // the stored parameters can be compared for equality.
    EXPECT_EQ(outer->parameter, smoothed.math()->smoothed_channel()->parameter);
    EXPECT_EQ(*outer->channel->math()->scripted_channel()->source, *edited.source);

    // A script whose input is bound to that math channel gets the new definition as its input.
    const ScriptedMathChannel outer_script =
        definition(script("outer", "1"), std::nullopt)
            .with_argument("v", ScriptArgBinding{MathChannel::scripted(saved)});
    // The outer script has no file and no library entry of its name or source. It changes only
    // because the channel bound to its input does, so resolving has to descend into arguments as
    // well.
    const auto rebound = resolve_channel(MathChannel::scripted(outer_script), {edited});
    ASSERT_TRUE(rebound);
    const auto argument = rebound->math()->scripted_channel()->argument("v");
    ASSERT_TRUE(argument && argument->channel() && argument->channel()->math());
    EXPECT_EQ(*argument->channel()->math()->scripted_channel()->source, *edited.source);
}

// A refreshed smoothing keeps its factor as a fraction of 1: a factor of 1 stays 1, one stored
// with more precision than a fraction holds comes back as that fraction stored again.
TEST(TraceRecordRebase, ARefreshedSmoothingKeepsItsFactorAsAFraction) {
    const ScriptedMathChannel saved = definition(script("boost", "1"), "boost.luau");
    const ScriptedMathChannel edited = definition(script("boost", "2"), "boost.luau");
    // The factor is stored as a 64-bit integer covering 0 to 1: 2^63 is a half, and the largest
    // value stands for 1.
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    constexpr std::uint64_t one = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::uint64_t stored;
        std::uint64_t expected;
    };
    // Between 2^63 and 2^64 doubles are 2048 apart. So half + 1 rounds to half, and one - 1 rounds
    // up to 2^64, which reads as 1 and is stored as the largest value again.
    const std::vector<Case> cases = {
        {"none", 0, 0},
        {"a half", half, half},
        {"one", one, one},
        {"just below one reads as one", one - 1, one},
        {"past the precision of a fraction", half + 1, half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the raw integer, because a factor given as a floating-point number could not
        // express half + 1 or one - 1.
        const Channel smoothed(MathChannel{telemetry::scripting::SmoothedMathChannel{
            std::make_shared<const Channel>(MathChannel::scripted(saved)), c.stored}});
        const auto resolved = resolve_channel(smoothed, {edited});
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->math()->smoothed_channel()->parameter, c.expected);
    }
}

TEST(TraceRecordRebase, TheScriptReadsTheSettingsItsInputsName) {
    const ScriptedMathChannel saved = definition(script("boost", "1"), std::nullopt);
    ScriptSettings settings{{"gain", SettingValue::make(2.5, std::nullopt)},
                            {"unrelated", SettingValue::make(1.0, std::nullopt)}};
    // With an empty library the definition cannot change, so the new record comes from the
    // settings alone.
    const auto rebased = rebase_trace_record(record_of(MathChannel::scripted(saved)), {}, settings);
    ASSERT_TRUE(rebased);
    const ScriptSettings& read = *scripted_of(*rebased).settings;
    // Of the two settings only gain is named by an input, so only gain is stored with the channel.
    // Keeping the unrelated one would make the record change whenever that setting did.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("gain").value, 2.5);

    // Settings that name nothing the script reads change nothing.
    EXPECT_FALSE(rebase_trace_record(record_of(MathChannel::scripted(saved)), {},
                                     {{"unrelated", SettingValue::make(1.0, std::nullopt)}}));
}

}  // namespace
}  // namespace kelvanor::desk::traces
