/*
 * Looks things up in a scanned script library: the script behind a file name or an inline source,
 * the error behind a failing channel, and the current version of an aggregation in use. The
 * Library helper writes Luau files into a temporary folder and scans them into a registry. A
 * registry is a picture of one scan, so the tests rewrite a file and scan again to play an edit
 * made while a plot still holds the older version.
 */
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using telemetry::scripting::AggregationChoice;
using telemetry::scripting::ScriptedAggregation;
using telemetry::scripting::SharedScriptedAggregation;

// Builds the source of an aggregation that averages its samples and returns nil when there were
// none. The name goes in without escaping, so it must not contain a single quote.
std::string mean_script(std::string_view name, std::string_view extra = "") {
    return "return { kind = 'aggregation', name = '" + std::string(name) +
           "', description = 'd', init = function() return { sum = 0, n = 0 } end, "
           "on_sample = function(state, s) state.sum += s.value state.n += 1 end, "
           "result = function(state) if state.n == 0 then return nil end return state.sum / "
           "state.n end }" +
           std::string(extra);
}

struct Library {
    testing::TemporaryFolder folder;
    // Writing a name again replaces the file's text, which is how the tests edit a script. A
    // subfolder has to exist beforehand, since opening a stream does not create one.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder.path() / name, std::ios::binary) << text;
    }
    // Scans the folder afresh on each call. Registries made earlier keep what they found, so a
    // test can hold the old and the new state side by side.
    MathChannelRegistry registry() {
        auto scanned = scan_library(folder.path(), {});
        EXPECT_TRUE(scanned) << scanned.error();
        MathChannelRegistry made;
        made.scripts = std::make_shared<const ScriptList>(scanned->scripts);
        made.aggregations = scanned->aggregations;
        return made;
    }
};

// Gives null when the file offers no aggregation. The tests dereference the result directly, so
// they ask just for files that they wrote with a valid declaration.
SharedScriptedAggregation offered(const MathChannelRegistry& registry, std::string_view file) {
    for (const auto& choice : registry.aggregations)
        if (choice.file_name == file)
            return choice.aggregation;
    return nullptr;
}

TEST(LibraryLookups, AFileNameFindsItsFileAndInlineSourceFindsADeclaredTwin) {
    Library library;
    library.write("a.luau", mean_script("Mean A"));
    library.write("b.luau", mean_script("Mean B"));
    library.write("broken.luau", "return {");
    const auto registry = library.registry();
    const ScriptList& scripts = *registry.scripts;
    // The source passed here is empty, so the match rests on the file name alone.
    EXPECT_EQ(find_script(scripts, "b.luau", "")->file_name, "b.luau");
    EXPECT_EQ(find_script(scripts, "renamed.luau", mean_script("Mean A")), nullptr)
        << "a file name that is gone finds nothing, even with the same source";
    EXPECT_EQ(find_script(scripts, std::nullopt, mean_script("Mean B"))->file_name, "b.luau");
    EXPECT_EQ(find_script(scripts, std::nullopt, "return {"), nullptr)
        << "an entry without a declaration is never found by its source";
    EXPECT_EQ(find_script_by_file_name(scripts, std::nullopt), nullptr);
    EXPECT_EQ(find_script_by_file_name({}, "a.luau"), nullptr);
}

// A plotted channel made from a library file that no longer loads is told by that file's error;
// a file that loads, a file the library does not hold, a module and an inline script are not.
TEST(LibraryLookups, AScriptedChannelWhoseLibraryFileFailsIsToldByThatFilesError) {
    using telemetry::scripting::Channel;
    using telemetry::scripting::MathChannel;
    Library library;
    library.write("speed.luau",
                  "return { kind = 'math', name = 'Speed', on_sample = function() end }");
    library.write("broken.luau", "return {");
    // The folder must be there before the write below. The module in it is broken on purpose: its
    // row expects no error, and that proves something only if the file does fail.
    std::filesystem::create_directories(library.folder.path() / "lib");
    library.write("lib/util.luau", "return {");
    const auto registry = library.registry();
    const ScriptList& scripts = *registry.scripts;
    // Gives an empty string both for a file that is not in the library and for one that loads.
    const auto error_of = [&](const std::string& file) {
        const auto entry = find_script_by_file_name(scripts, file);
        return entry && entry->error ? *entry->error : std::string();
    };
    // Without this check a lost error would turn the expected text of the first two rows into a
    // bare label, and the table would fail for a less obvious reason.
    ASSERT_FALSE(error_of("broken.luau").empty()) << "the scan keeps the compile error";
    // All channels built here share the same name and source, so the outcome of each row depends
    // on the file name, or on its absence.
    const auto scripted = [](std::optional<std::string> file) {
        telemetry::scripting::ScriptedMathChannel script;
        script.name = std::make_shared<const std::string>("Double Speed");
        script.source = std::make_shared<const std::string>("return { kind = 'math' }");
        if (file)
            script.file_name = std::make_shared<const std::string>(std::move(*file));
        return MathChannel::scripted(std::move(script));
    };
    // Wraps the failing channel one level deep. The failure has to be found through the wrapper,
    // while the message starts with the label of the smoothed channel, the one that is plotted.
    const Channel smoothed(MathChannel{telemetry::scripting::SmoothedMathChannel{
        std::make_shared<const Channel>(scripted("broken.luau")), 1}});
    struct Case {
        const char* name;
        Channel channel;
        std::optional<std::string> told;
    };
    const Case cases[] = {
        {"a file that fails", scripted("broken.luau"), "Double Speed: " + error_of("broken.luau")},
        {"a smoothed channel over it", smoothed, smoothed.label() + ": " + error_of("broken.luau")},
        {"a file that loads", scripted("speed.luau"), std::nullopt},
        {"a file the library does not hold", scripted("gone.luau"), std::nullopt},
        {"a module, which no channel is made from", scripted("lib/util.luau"), std::nullopt},
        {"an inline script", scripted(std::nullopt), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library_script_failure(c.channel, scripts), c.told) << c.name;
}

// A refreshed aggregation keeps of its saved settings those the new version's number inputs
// read; a setting no input names any more is not carried into the refreshed (and saved) record.
TEST(LibraryLookups, AnAggregationTakesTheLibrarysVersionAndKeepsTheSettingsItReads) {
    Library library;
    // The input is always called k; what varies is the setting it reads its value from. That lets
    // the test move the input to another setting without renaming it.
    const auto gained = [](std::string_view setting, std::string_view tail) {
        return "return { kind = 'aggregation', name = 'Gained', inputs = { { name = 'k', "
               "kind = 'number', setting = '" +
               std::string(setting) +
               "', default = 1 } }, on_sample = function() end, result = function() return 0 "
               "end }" +
               std::string(tail);
    };
    library.write("a.luau", gained("gain", ""));
    const auto before = library.registry();
    // Works on a copy, so the saved settings do not end up in the aggregation that the registry
    // offers.
    auto saved = std::make_shared<ScriptedAggregation>(*offered(before, "a.luau"));
    // gain is read by the input and offset by nothing yet. Both are saved, so the refresh has one
    // to keep and one to drop.
    const telemetry::scripting::ScriptSettings settings = {
        {"gain", telemetry::scripting::SettingValue{.value = 2.0, .unit = std::nullopt}},
        {"offset", telemetry::scripting::SettingValue{.value = 3.0, .unit = std::nullopt}}};
    *saved = saved->with_settings_snapshot(settings);
    const AggregationChoice in_use{.value = SharedScriptedAggregation(saved)};
    EXPECT_FALSE(refresh_aggregation(before, AggregationChoice{.value = telemetry::Aggregation{}}))
        << "built-ins never refresh";

    // The added Luau comment changes the source but not the declaration, so this is the plainest
    // edit that calls for a refresh.
    library.write("a.luau", gained("gain", " -- edited"));
    const auto refreshed = refresh_aggregation(library.registry(), in_use);
    ASSERT_TRUE(refreshed);
    const auto& fresh = *std::get<SharedScriptedAggregation>(refreshed->value);
    EXPECT_EQ(*fresh.source, gained("gain", " -- edited"));
    EXPECT_EQ(*fresh.settings, (telemetry::scripting::ScriptSettings{*settings.find("gain")}))
        << "the setting its input reads stays, the other goes";

    library.write("a.luau", gained("offset", ""));
    // Starts again from in_use, which the first refresh left as it was, with both settings. The
    // input now reads offset, so the outcome is reversed: offset is kept and gain goes. Starting
    // from the refreshed record would not work, as offset was already dropped there.
    const auto renamed = refresh_aggregation(library.registry(), in_use);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(std::get<SharedScriptedAggregation>(renamed->value)->settings->count("gain"), 0u);
    EXPECT_EQ(std::get<SharedScriptedAggregation>(renamed->value)->settings->count("offset"), 1u);

    library.write("a.luau", "return {");  // a compile error: no declaration
    // With no declaration to move to there is no refreshed version, so a broken edit gives the
    // caller nothing to put in place of the aggregation in use.
    EXPECT_FALSE(refresh_aggregation(library.registry(), in_use));
}

TEST(LibraryLookups, AnEditedAggregationKeepsTheArgumentsItsInputsStillTake) {
    Library library;
    // Two inputs without a setting, so their values are arguments held by the aggregation itself.
    // The edit below removes the second one.
    const std::string inputs =
        " inputs = { { name = 'level', kind = 'number', default = 1 }, "
        "{ name = 'gone', kind = 'number', default = 2 } },";
    auto script = [&](std::string_view inputs_text, std::string_view tail) {
        return "return { kind = 'aggregation', name = 'Above'," + std::string(inputs_text) +
               " on_sample = function() end, result = function() return 0 end }" +
               std::string(tail);
    };
    library.write("a.luau", script(inputs, ""));
    const auto before = library.registry();
    // 7.5 and 3.0 differ from the defaults 1 and 2, so a value that was kept cannot be mistaken
    // for one that fell back to its default.
    const auto saved =
        offered(before, "a.luau")->with_number("level", 7.5).with_number("gone", 3.0);
    const AggregationChoice in_use{
        .value = SharedScriptedAggregation(std::make_shared<ScriptedAggregation>(saved))};

    // Drops the input gone and keeps level with the same kind and default.
    library.write(
        "a.luau",
        script(" inputs = { { name = 'level', kind = 'number', default = 1 } },", " -- edited"));
    const auto refreshed = refresh_aggregation(library.registry(), in_use);
    ASSERT_TRUE(refreshed);
    const auto& fresh = *std::get<SharedScriptedAggregation>(refreshed->value);
    EXPECT_EQ(fresh.number_argument("level"), 7.5) << "the user's value stays";
    // No value at all is expected, neither the saved 3.0 nor the old default 2, because the new
    // version has no such input.
    EXPECT_EQ(fresh.number_argument("gone"), std::nullopt) << "a dropped input's value goes";
    EXPECT_EQ(*fresh.name, "Above");
}

}  // namespace
}  // namespace kelvanor::desk
