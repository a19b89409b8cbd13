// The preview's choices and run bookkeeping without a worker: the outing list, the overrides,
// late answers, and the request a run sends.

#include "kelvanor-desk/scripts_window/script_preview.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

#include "kelvanor-desk/scripts_window/preview_aggregation_run.hpp"
#include "kelvanor-desk/scripts_window/preview_lap_catalog.hpp"
#include "kelvanor-desk/scripts_window/script_preview_run.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

// Each test works on one preview in a test app: update changes it, state reads it back, answer
// delivers an outing list. The member order matters, since app is taken from test_app and the
// initializer of preview already uses app.
struct PreviewFixture {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<ScriptPreview> preview = app.new_entity<ScriptPreview>(
        [](kui::Context<ScriptPreview>&) { return ScriptPreview::make("speed.luau", {}); });
    Uuid first = Uuid::random_v4();
    Uuid second = Uuid::random_v4();

    const ScriptPreview& state() { return preview.read(app); }
    // The change may be a generic lambda or one with spelled out parameter types. It runs inside
    // the call, so lambdas that capture the caller's locals by reference are fine here.
    void update(auto change) {
        app.update(preview,
                   [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) { change(p, cx); });
        // Work that the change queued gets its turn before the test goes on. The test of freed
        // results depends on it: it looks for the freeing right after an update.
        test_app.run_until_parked();
    }
    void answer(std::vector<PreviewOuting> outings) {
        update([&](ScriptPreview& p, auto& cx) { p.apply_outing_list(std::move(outings), cx); });
    }
};

// "Previous laps…" goes a whole page back, and is not offered before the second page.
TEST(ScriptPreview, ThePreviousLapPageIsAWholePageBack) {
    // A page is 128 laps, so the previous offset is the offset less 128 and exists from 128 on:
    // 127 has none, 128 gives 0, and 228 gives 100 although 100 is no multiple of 128.
    const std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> cases = {
        {0, std::nullopt}, {100, std::nullopt}, {127, std::nullopt},
        {128, 0},          {228, 100},          {256, 128}};
    for (const auto& [offset, previous] : cases)
        EXPECT_EQ(previous_lap_page(offset), previous) << offset;
}

// An item needs a readable UUID to be kept, whereas a missing name is replaced and an overlong one
// is cut.
TEST(ScriptPreview, TheOutingListKeepsUuidItemsWithTheirNames) {
    const std::string long_name(400, 'n');
    const Uuid id = Uuid::random_v4();
    Json listed = Json::object();
    // The last two items share one id and both stay in the answer: the reader does not merge
    // duplicates.
    listed["outings"] =
        Json::array({Json{{"id", "not-a-uuid"}, {"name", "skipped"}}, Json{{"id", id.to_string()}},
                     Json{{"id", id.to_string()}, {"name", long_name}}});
    const auto outings = read_preview_outings(listed);
    ASSERT_EQ(outings.size(), 2u);
    EXPECT_EQ(outings[0].name, "Outing");
    EXPECT_EQ(outings[0].id, id);
    // The ellipsis comes on top of the 320 characters kept, so the 400 character name ends up as
    // 321.
    EXPECT_EQ(outings[1].name, std::string(320, 'n') + "\u2026");
    // A member of the wrong type reads as an empty list, not as an error.
    EXPECT_TRUE(read_preview_outings(Json{{"outings", 3}}).empty());
    // Without anything to list from, the call returns an error whose text is the same as the note
    // the preview shows for an empty list.
    auto none = list_preview_outings(nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No outings are available for preview.");
}

// The wish to run is a flag that the next outing list uses up, whether or not the list holds an
// outing to run on.
TEST(ScriptPreview, ARunAskedForBeforeTheOutingsStartsWhenTheyArrive) {
    PreviewFixture f;
    f.update([](ScriptPreview& p, auto&) {
        p.run_when_outings_arrive = true;
        p.outings_loading = true;
    });
    // No outing was chosen before, so the first of the list becomes the choice.
    f.answer({{"A", f.first}, {"B", f.second}});
    EXPECT_EQ(f.state().outing, f.first);
    EXPECT_FALSE(f.state().outings_loading);
    EXPECT_FALSE(f.state().run_when_outings_arrive);
    // Here the start finds no editor text and returns silently; an empty list says so instead.
    f.update([](ScriptPreview& p, auto&) { p.run_when_outings_arrive = true; });
    // The empty list also takes away the outing chosen by the first answer, since that one is no
    // longer listed.
    f.answer({});
    EXPECT_FALSE(f.state().outing);
    EXPECT_EQ(f.state().message, "No outings are available for preview.");
}

// A new list is checked against the choices already made: a listed outing stays with its lap, a
// missing one gives way to the first of the list, and a missing reference is cleared without a
// replacement.
TEST(ScriptPreview, AnOutingThatLeftIsReplacedAndAGoneReferenceCleared) {
    PreviewFixture f;
    f.answer({{"A", f.first}, {"B", f.second}});
    // The fields are set directly because the choosing methods have effects of their own. The lap
    // ids are random, as an outing list says nothing about laps.
    f.update([&](ScriptPreview& p, auto&) {
        p.lap = Uuid::random_v4();
        p.reference_outing = f.second;
        p.reference_lap = Uuid::random_v4();
        p.input_overrides["gain"] = Json{{"number", 3}};
    });
    // Only B is gone. The reference lap goes with the reference outing, because a lap means
    // nothing without the outing it was driven in.
    f.answer({{"A", f.first}});
    EXPECT_EQ(f.state().outing, f.first);
    EXPECT_TRUE(f.state().lap) << "the outing stays, and so does its lap";
    EXPECT_FALSE(f.state().reference_outing);
    EXPECT_FALSE(f.state().reference_lap);

    // Read after the first answer, so that the difference checked below counts the change of
    // outing alone.
    const std::uint64_t inputs = f.state().input_generation;
    // Now A is gone and B takes its place. The lap and the overrides were made for A, so both are
    // dropped, and the input generation moves on by exactly one.
    f.answer({{"B", f.second}});
    EXPECT_EQ(f.state().outing, f.second);
    EXPECT_FALSE(f.state().lap);
    EXPECT_TRUE(f.state().input_overrides.empty());
    EXPECT_EQ(f.state().input_generation, inputs + 1);
}

// Every choice of a lap or report of an input clears the shown result, even one that changes
// nothing; the aggregated channel and the outing keep what they do not own.
TEST(ScriptPreview, WhatEachChoiceClearsAndKeeps) {
    // One choice to make on a prepared preview; clears says whether the shown result must be gone
    // afterwards.
    struct Case {
        const char* what;
        std::function<void(ScriptPreview&, kui::Context<ScriptPreview>&)> choose;
        bool clears;
    };
    // The first case captures this id by reference and the loop sets it as the current lap, so
    // choosing it again changes nothing about the selection.
    const Uuid chosen_lap = Uuid::random_v4();
    const std::vector<Case> cases = {
        {"the lap already chosen",
         [&](auto& p, auto& cx) {
             p.choose_lap(LapChoice{.label = "Lap 1", .id = chosen_lap}, false, cx);
         },
         true},
        {"the default lap again", [](auto& p, auto& cx) { p.choose_lap(std::nullopt, true, cx); },
         true},
        {"the default typed into a field without override",
         [](auto& p, auto& cx) { p.set_number_argument("gain", 1.0, cx); }, true},
        {"reset of a field without override",
         [](auto& p, auto& cx) { p.set_number_argument("gain", std::nullopt, cx); }, true},
        {"another aggregated channel",
         [](auto& p, auto& cx) {
             // The one case that keeps the result: it names the channel for an aggregation and is
             // no lap or input of the shown run.
             p.choose_aggregation_channel(telemetry::ChannelName("ibt", "Gear"), cx);
         },
         false},
    };
    // A new fixture for each case, since a result cleared by one choice would make the next one
    // pass or fail for the wrong reason.
    for (const Case& c : cases) {
        PreviewFixture f;
        // The outings come first: an answer that changes the outing would drop the lap set below.
        f.answer({{"A", f.first}, {"B", f.second}});
        f.update([&](ScriptPreview& p, auto&) {
            p.lap = chosen_lap;
            // The control gives gain a default of 1. Setting 1.0 therefore equals the default and
            // must leave no override behind, which the last check of the loop confirms.
            p.input_controls =
                std::make_shared<const std::vector<InputControl>>(std::vector<InputControl>{
                    Json{{"name", "gain"}, {"kind", "number"}, {"default", 1}}});
            // An empty result is enough, as the check only asks whether the pointer is still set.
            p.result = std::make_shared<const PreviewResult>();
        });
        f.update(c.choose);
        EXPECT_EQ(f.state().result == nullptr, c.clears) << c.what;
        EXPECT_TRUE(f.state().input_overrides.empty()) << c.what;
    }
}

// Entry 1 of the lap catalogs belongs to the reference side. Its note and its loading mark must go
// as soon as the outing and the reference outing become the same, whichever of the two was chosen
// last.
TEST(ScriptPreview, AnotherOutingKeepsTheReferenceOutingAndAReferenceInItClearsItsNote) {
    PreviewFixture f;
    f.answer({{"A", f.first}, {"B", f.second}});
    // The reference is B while the outing is still A. The note and the loading mark are put in
    // between the two choices, so it is the choice of the outing that has to clear them.
    f.update([&](ScriptPreview& p, auto& cx) {
        p.choose_reference_outing(f.second, cx);
        p.lap_catalogs[1].message = "No laps are available.";
        p.lap_catalogs[1].loading = true;
        p.choose_outing(f.second, cx);
    });
    EXPECT_EQ(f.state().reference_outing, f.second);
    EXPECT_TRUE(f.state().lap_catalogs[1].message.empty()) << "the reference is the outing now";
    EXPECT_FALSE(f.state().lap_catalogs[1].loading);

    // The same from the other side: the outing returns to A while the reference stays B, then the
    // reference follows to A and has to clear what was set in between.
    f.update([&](ScriptPreview& p, auto& cx) {
        p.choose_outing(f.first, cx);
        p.lap_catalogs[1].message = "No laps are available.";
        p.lap_catalogs[1].loading = true;
        p.choose_reference_outing(f.first, cx);
    });
    EXPECT_TRUE(f.state().lap_catalogs[1].message.empty())
        << "a page of the former reference outing no longer lands";
    EXPECT_FALSE(f.state().lap_catalogs[1].loading);
}

// An answer carries the generation its run started with and is taken only while that is still the
// preview's generation.
TEST(ScriptPreview, AnswersOfAClearedRunChangeNothing) {
    PreviewFixture f;
    f.update([](ScriptPreview& p, auto&) { p.running = true; });
    // Stands for the stamp of the run in progress, read before the change of input makes it stale.
    const std::uint64_t started = f.state().generation;
    f.update([](ScriptPreview& p, auto& cx) {
        p.set_input_override("gain", Json{{"number", 2}}, cx);
    });
    EXPECT_FALSE(f.state().running) << "a change of input ends the run";
    EXPECT_EQ(f.state().input_overrides.at("gain"), (Json{{"number", 2}}));
    // The late answer is a success, yet it must not show: its stamp is from before the override.
    f.update([&](ScriptPreview& p, auto& cx) {
        p.apply_run_result(std::make_shared<const PreviewResult>(), started, cx);
    });
    EXPECT_FALSE(f.state().result);

    // Read again, since the override moved the generation on. An answer with this stamp belongs to
    // the present run and lands.
    const std::uint64_t current = f.state().generation;
    f.update([&](ScriptPreview& p, auto& cx) {
        p.running = true;
        // A failure that lands ends the run, shows the error's own text, and records that the
        // cause was a busy worker.
        p.apply_run_result(std::unexpected(ApplicationError::make(ErrorCode::busy, "Busy.")),
                           current, cx);
    });
    EXPECT_FALSE(f.state().running);
    EXPECT_TRUE(f.state().failed_busy);
    EXPECT_EQ(f.state().message, "Busy.");
    // No value removes the override. Like any change of input it also clears the message of the
    // failed run.
    f.update([](ScriptPreview& p, auto& cx) { p.set_input_override("gain", std::nullopt, cx); });
    EXPECT_TRUE(f.state().input_overrides.empty());
    EXPECT_TRUE(f.state().message.empty());
}

// A result whose freeing records the thread it ran on.
std::shared_ptr<const PreviewResult> watched_result(
    std::shared_ptr<std::atomic<std::thread::id>> freed) {
    // The deleter runs on whichever thread drops the last reference, which is what the test wants
    // to know. It holds its own share of the record, so the record is still there if the result
    // outlives the caller's copy.
    return {new PreviewResult(), [freed](const PreviewResult* result) {
                freed->store(std::this_thread::get_id());
                delete result;
            }};
}

// A result the preview no longer shows, replaced by a newer one or arriving after its run was
// cleared, is freed off the UI thread: a large curve never stalls a frame.
TEST(ScriptPreview, AResultThePreviewNoLongerShowsIsFreedOffTheUiThread) {
    // The two ways a result is let go: it was shown and a newer one takes its place, or it arrives
    // when its run no longer counts.
    for (const bool replaced : {true, false}) {
        PreviewFixture f;
        // An empty thread id means that nothing has been freed yet.
        auto freed = std::make_shared<std::atomic<std::thread::id>>();
        const std::uint64_t started = f.state().generation;
        if (replaced) {
            f.update([&](ScriptPreview& p, auto& cx) {
                // The result is passed on without keeping a copy here. A reference held by the
                // test could be the last one, and the freeing would then happen on this thread.
                p.apply_run_result(watched_result(freed), started, cx);
            });
            ASSERT_EQ(freed->load(), std::thread::id()) << "the shown result is kept";
            f.update([&](ScriptPreview& p, auto& cx) {
                // The generation is read at the moment of the call, so the second result is
                // current whatever the first one did to the counter.
                p.apply_run_result(std::make_shared<const PreviewResult>(), p.generation, cx);
            });
        } else {
            // Clearing comes first and makes the stamp in started stale, so the result that
            // follows is dropped without being shown.
            f.update([](ScriptPreview& p, auto& cx) { p.clear_run(cx); });
            f.update([&](ScriptPreview& p, auto& cx) {
                p.apply_run_result(watched_result(freed), started, cx);
            });
        }
        // This check has to come before the next one: an empty id also differs from this thread,
        // so the next check alone would pass with nothing freed.
        ASSERT_NE(freed->load(), std::thread::id()) << replaced;
        EXPECT_NE(freed->load(), std::this_thread::get_id()) << replaced;
    }
}

// Gives the keys in the order the object walks them, so the comparisons below fix the order of the
// members in a request as well as their names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Fills in just what the tests tell apart or the request needs: the source given, a fixed revision
// and a random snapshot id.
application::CatalogSnapshot snapshot_of(const Uuid& source) {
    application::CatalogSnapshot snapshot;
    auto boundary = std::make_shared<application::AcceptedBoundary>();
    boundary->source_id = source;
    boundary->native_revision = 7;
    snapshot.boundary = boundary;
    snapshot.snapshot_id = Uuid::random_v4();
    return snapshot;
}

// The reference decides the form of the request. A lap of the same outing fits into one telemetry
// request; a lap of another outing needs a second snapshot and the telemetry_reference operation.
TEST(ScriptPreview, ARunAsksForThePreviewOfTheOutingOrAgainstAnotherOne) {
    const Uuid target = Uuid::random_v4();
    const Uuid other = Uuid::random_v4();
    const Uuid lap = Uuid::random_v4();
    PreviewRunInputs inputs{.script = "return {}",
                            .script_path = "speed.luau",
                            .outing = target,
                            .reference_outing = target,
                            .reference_lap = lap};
    // No second snapshot is given, because target and reference are the same outing.
    const auto same = preview_run_request(inputs, snapshot_of(target), nullptr);
    EXPECT_EQ(same.operation, "telemetry");
    EXPECT_EQ(keys_of(same.context),
              (std::vector<std::string>{"source", "snapshot", "through", "native_revision",
                                        "analysis_context", "lap", "reference", "overrides",
                                        "max_points", "query", "script"}))
        << "no modules and no settings: neither member";
    EXPECT_EQ(same.context["reference"], lap.to_string());
    // No lap was chosen: the member stays in the request and is null. Overrides in the same state
    // are an empty object instead.
    EXPECT_TRUE(same.context["lap"].is_null());
    EXPECT_EQ(same.context["overrides"], Json::object());
    EXPECT_EQ(same.context["max_points"], 256);

    // From here the reference is another outing, with the same reference lap as before.
    inputs.reference_outing = other;
    inputs.overrides["gain"] = Json{{"number", 4}};
    const auto reference = snapshot_of(other);
    const auto cross = preview_run_request(inputs, snapshot_of(target), &reference);
    EXPECT_EQ(cross.operation, "telemetry_reference");
    EXPECT_EQ(keys_of(cross.context),
              (std::vector<std::string>{"target", "reference", "reference_lap", "selection"}));
    // The reference member changes its meaning: above it was the lap id, here it describes the
    // other outing's snapshot, and the lap id moves to reference_lap.
    EXPECT_EQ(cross.context["reference"]["source"], other.to_string());
    EXPECT_EQ(cross.context["reference_lap"], lap.to_string());
    EXPECT_EQ(keys_of(cross.context["selection"]),
              (std::vector<std::string>{"query", "script", "lap", "overrides", "max_points"}));
    // What the script is run with sits one level deeper here, inside the selection.
    EXPECT_EQ(cross.context["selection"]["overrides"]["gain"], (Json{{"number", 4}}));
}

// A script may require any script of the library, not only those named as modules.
TEST(ScriptPreview, BothRunsTakeTheLibraryScriptsTheScriptRequires) {
    // The module flag is worked out from the entry's file name and not from the parameter, which
    // has already been moved from by then.
    auto library_script = [](std::string name, std::string source) {
        auto entry = std::make_shared<LibraryScript>();
        entry->file_name = std::move(name);
        entry->source = std::make_shared<const std::string>(std::move(source));
        entry->module = is_module_file_name(entry->file_name);
        return std::shared_ptr<const LibraryScript>(std::move(entry));
    };
    // The script reaches the first by a relative path and the second through the @lib prefix, so
    // both ways of naming a library script are covered.
    const LibraryScripts library =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(std::vector{
            library_script("helpers.luau", "return { twice = function(x) return 2 * x end }"),
            library_script("lib/scale.luau", "return { k = 3 }")});
    const std::string script =
        "local helpers = require(\"./helpers\")\n"
        "local scale = require(\"@lib/scale\")\n"
        "return { kind = \"aggregation\", name = \"peak\",\n"
        "  init = function(inputs) return { peak = 0 } end,\n"
        "  on_sample = function(state, s, inputs) end,\n"
        "  result = function(state, inputs) return state.peak end }";

    PreviewRunInputs inputs;
    inputs.script = script;
    inputs.script_path = "peak.luau";
    inputs.library = library;
    inputs.outing = Uuid::random_v4();
    inputs.reference_outing = inputs.outing;
    // The snapshot's source has nothing to do with the outing of the inputs; this test looks at
    // the modules alone.
    const auto preview = preview_run_request(inputs, snapshot_of(Uuid::random_v4()), nullptr);
    AggregationRunRequest aggregation;
    // The aggregation takes the editor's rope while the preview takes a plain string; both hold
    // the same script.
    aggregation.editor_text = std::make_shared<const orsolt::ui::Rope>(script);
    aggregation.script_path = "peak.luau";
    aggregation.library = library;
    const auto prepared = prepare_aggregation_run(std::move(aggregation));
    ASSERT_TRUE(prepared) << prepared.error().message;

    // Both requests must carry the file names and the source text. The word twice occurs in the
    // body of helpers.luau and not in its name, so finding it shows that the source came along.
    for (const auto& [road, modules] :
         {std::pair{"preview", preview.context["modules"]},
          std::pair{"aggregation", prepared->script.object["modules"]}}) {
        const std::string text = modules.dump();
        EXPECT_NE(text.find("helpers.luau"), std::string::npos) << road << ": " << text;
        EXPECT_NE(text.find("twice"), std::string::npos) << road << ": " << text;
        EXPECT_NE(text.find("lib/scale.luau"), std::string::npos) << road << ": " << text;
    }
}

// The form gets a field for a number only when its control reads, which a number that waits for
// a setting and has no default does not: it would otherwise show 0 as though the script said so.
TEST(ScriptPreview, AnAggregationNumberWithoutADefaultGetsNoField) {
    // The limit has a default and gets a field. The gain names a setting, and the request below
    // brings no settings to read it from.
    const std::string script =
        "return { kind = \"aggregation\", name = \"peak\",\n"
        "  inputs = { { name = \"limit\", kind = \"number\", default = 2 },\n"
        "             { name = \"gain\", kind = \"number\", setting = \"Gain\" } },\n"
        "  init = function(inputs) return { peak = 0 } end,\n"
        "  on_sample = function(state, s, inputs) end,\n"
        "  result = function(state, inputs) return state.peak end }";
    AggregationRunRequest request;
    request.editor_text = std::make_shared<const orsolt::ui::Rope>(script);
    request.script_path = "peak.luau";
    const auto prepared = prepare_aggregation_run(std::move(request));
    ASSERT_TRUE(prepared) << prepared.error().message;
    std::vector<std::string> names;
    // Collects the names in the order of the controls, so an extra or a missing field shows up in
    // one comparison.
    for (const InputControl& control : prepared->script.input_controls)
        names.push_back(control.value("name", ""));
    EXPECT_EQ(names, std::vector<std::string>{"limit"});
    EXPECT_EQ(prepared->script.input_controls.front()["default"], 2);
}

// Every channel input of a run offers the same choices, written in full into each control.
TEST(ScriptPreview, AggregationChannelControlsEachListTheRunsChoices) {
    // One input starts from a predefined channel and one from a recorded channel, and just the
    // first states a unit, so the two controls differ in everything but their choices.
    const std::string script =
        "return { kind = \"aggregation\", name = \"peak\",\n"
        "  inputs = { { name = \"signal\", kind = \"channel\", unit = \"km/h\",\n"
        "               default = { predefined = \"speed\" } },\n"
        "             { name = \"brake\", description = \"Pedal\", kind = \"channel\",\n"
        "               optional = true, default = { system = \"ecu\", channel = \"bp\" } } },\n"
        "  init = function(inputs) return { peak = 0 } end,\n"
        "  on_sample = function(state, s, inputs) end,\n"
        "  result = function(state, inputs) return state.peak end }";
    AggregationRunRequest request;
    request.editor_text = std::make_shared<const orsolt::ui::Rope>(script);
    request.script_path = "peak.luau";
    request.predefined_channels = std::make_shared<const std::vector<PredefinedChannel>>(
        std::vector<PredefinedChannel>{{.name = "speed", .unit_symbol = "km/h"}});
    request.recorded_channels =
        std::make_shared<const std::vector<RecordedChannel>>(std::vector<RecordedChannel>{
            {.channel = {"ecu", "bp"}, .unit_symbol = "bar", .unit_kind = no_unit_kind}});
    const auto prepared = prepare_aggregation_run(std::move(request));
    ASSERT_TRUE(prepared) << prepared.error().message;
    ASSERT_EQ(prepared->script.input_controls.size(), 2u);
    // The shared tail of both controls: predefined channels come before recorded ones, and a label
    // carries the unit in parentheses. The texts are compared as dumped, so the order of the
    // members counts too.
    const std::string choices =
        R"j("choices":[{"binding":{"predefined":"speed"},"label":"speed (km/h)"},)j"
        R"j({"binding":{"channel":{"system":"ecu","name":"bp"}},"label":"ecu / bp (bar)"}],)j"
        R"j("choices_truncated":false})j";
    // A missing description becomes null, and automatic names the default channel without its
    // unit.
    EXPECT_EQ(prepared->script.input_controls[0].dump(),
              R"({"name":"signal","description":null,"kind":"channel","unit":"km/h",)"
              R"("optional":false,"automatic":"speed",)" +
                  choices);
    // The unit is what the script asks for. It stays null here, although the default channel is
    // recorded in bar.
    EXPECT_EQ(prepared->script.input_controls[1].dump(),
              R"({"name":"brake","description":"Pedal","kind":"channel","unit":null,)"
              R"("optional":true,"automatic":"ecu / bp",)" +
                  choices);
}

TEST(ScriptPreview, AnAggregationSumsUpItsLaps) {
    std::vector<LapRange> laps;
    for (int i = 0; i < 5; ++i)
        laps.push_back({.label = "Lap " + std::to_string(i + 1), .id = Uuid::random_v4()});
    // Wraps a summary the way a worker's answer holds it: the first summary of the first column of
    // the result.
    const auto answer = [](Json summary) {
        return Json{{"result", Json{{"columns",
                                     Json::array({Json{{"summaries", Json::array({summary})}}})}}}};
    };
    // One answer for each lap, in lap order: a value, an error with a line but no text, an error
    // with text but no line, a result without content, and no answer at all.
    const std::vector<std::optional<Json>> answers = {
        answer(Json{{"value", 12.3456}, {"unit", "s"}}),
        answer(Json{{"status", "error"}, {"line", 12}}),
        answer(Json{{"status", "error"}, {"error", "boom"}}),
        Json{{"result", nullptr}},
        std::nullopt,
    };
    const PreviewResult r =
        aggregation_result(laps, answers, telemetry::ChannelName("ibt", "Speed"), 7);
    ASSERT_EQ(r.lap_rows.size(), 5u);
    // The value 12.3456 is shown rounded.
    EXPECT_EQ(r.lap_rows[0].value_text, "12.35");
    EXPECT_EQ(r.lap_rows[1].value_text, "Error");
    EXPECT_TRUE(r.lap_rows[1].failed);
    EXPECT_EQ(r.lap_rows[3].value_text, "No value");
    EXPECT_EQ(r.lap_rows[4].value_text, "Not evaluated");
    // One lap has a value and the others do not, which makes the whole partial. The unit comes
    // from that one lap.
    EXPECT_EQ(r.status, "partial");
    EXPECT_EQ(r.unit, "s");
    EXPECT_EQ(r.summary[0].value, "ibt / Speed");
    EXPECT_EQ(r.summary[1].value, "1 of 5 with a value");
    ASSERT_EQ(r.messages.size(), 2u);
    // Laps 2 and 3 both failed and share one message. It takes its line from the first failure,
    // which brought no text, so a general sentence stands in; the text boom of the second is not
    // shown.
    EXPECT_EQ(r.messages[0].text, "Line 12: The script failed. (2 laps)");
    // Counts just the lap without an answer. Lap 4 was answered, though without content, and is
    // listed as having no value.
    EXPECT_EQ(r.messages[1].text,
              "1 laps have no rows or more than 100000 and were not evaluated.");
}

// Builds a channel as the inspect answer lists it. The unit is any JSON, so that a test can pass
// one that does not read.
Json recorded(const char* system, const char* name, Json unit) {
    return Json{{"name", Json{{"system", system}, {"name", name}}}, {"unit", std::move(unit)}};
}

// An unreadable name costs the channel its place, while an unreadable unit costs it only the unit:
// the entry with a plain string as name is gone, and Gear with the unit 7 stays.
TEST(ScriptPreview, TheInspectAnswerGivesSortedChannelsAndSkipsUnreadableOnes) {
    Json result = Json::object();
    result["channels"] = Json::array({
        recorded("gps", "Speed", Json{{"Speed", "MetersPerSecond"}}),
        recorded("ecu", "RPM2",
                 telemetry::unit_to_json(
                     telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Rpm))),
        Json{{"name", "no system"}, {"unit", "Rpm"}},
        recorded("ecu", "RPM", "None"),
        recorded("ecu", "Gear", 7),
    });
    // Three entries, of which the one with a number as name is dropped. The last has no unit and
    // is kept with an empty symbol.
    result["predefined"] =
        Json::array({Json{{"name", "speed"}, {"unit", Json{{"Speed", "MetersPerSecond"}}}},
                     Json{{"name", 3}}, Json{{"name", "lap_time"}}});
    result["predefined_mappings"] = Json{{"speed", Json{{"system", "gps"}, {"name", "Speed"}}}};
    const AggregationChannels channels = decode_aggregation_channels(Json{{"result", result}});
    std::vector<std::string> labels;
    for (const RecordedChannel& channel : channels.recorded)
        labels.push_back(recorded_channel_label(channel));
    // A label that prefixes another sorts first; a unit without a symbol adds no parentheses.
    EXPECT_EQ(labels, (std::vector<std::string>{"ecu / Gear", "ecu / RPM", "ecu / RPM2 (rpm)",
                                                "gps / Speed (m/s)"}));
    EXPECT_EQ(channels.recorded[0].unit_kind, no_unit_kind) << "unreadable unit";
    EXPECT_EQ(channels.recorded[1].unit_kind, no_unit_kind) << "None is no kind";
    // The kind is the number of the canonical unit, here read from the unit given as metres per
    // second.
    EXPECT_EQ(channels.recorded[3].unit_kind,
              static_cast<std::uint8_t>(telemetry::CanonicalUnit::Speed));
    ASSERT_EQ(channels.predefined.size(), 2u);
    EXPECT_EQ(channels.predefined[0].unit_symbol, "m/s");
    EXPECT_EQ(channels.predefined[1].unit_symbol, "");
    EXPECT_EQ(channels.speed_mapping, telemetry::ChannelName("gps", "Speed"));

    // An answer without any of the members gives empty lists and no mapping, and is not an error.
    const AggregationChannels empty = decode_aggregation_channels(Json{{"result", Json::object()}});
    EXPECT_TRUE(empty.recorded.empty() && empty.predefined.empty() && !empty.speed_mapping);
}

// The order of preference is the channel already chosen, then the speed mapping, then a channel
// from the list. The first two count only if the loaded list holds them.
TEST(ScriptPreview, ALoadedChannelListChoosesTheAggregatedChannel) {
    const telemetry::ChannelName gear("ecu", "Gear");
    const telemetry::ChannelName speed("gps", "Speed");
    const telemetry::ChannelName gone("ecu", "Gone");
    const auto list = [](std::vector<telemetry::ChannelName> names,
                         std::optional<telemetry::ChannelName> mapping) {
        AggregationChannels out;
        for (auto& name : names)
            out.recorded.push_back(
                RecordedChannel{.channel = name, .unit_symbol = {}, .unit_kind = no_unit_kind});
        out.speed_mapping = std::move(mapping);
        return out;
    };
    struct Case {
        const char* what;
        std::optional<telemetry::ChannelName> before;
        AggregationChannels loaded;
        std::optional<telemetry::ChannelName> chosen;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"the chosen channel stays over the mapping", gear, list({gear, speed}, speed), gear, ""},
        {"the speed mapping", gone, list({gear, speed}, speed), speed, ""},
        {"a mapping missing from the list is ignored", std::nullopt, list({gear}, speed), gear, ""},
        {"no channels", gear, list({}, speed), std::nullopt,
         "This outing has no recorded channels."},
    };
    for (const Case& c : cases) {
        PreviewFixture f;
        f.update([&](ScriptPreview& p, auto&) {
            p.aggregation_channel = c.before;
            p.channels_loading = true;
        });
        // The stamp of the load in progress; the answer is taken because it carries the same one.
        const std::uint64_t load = f.state().channel_generation;
        f.update(
            [&](ScriptPreview& p, auto& cx) { p.apply_aggregation_channels(c.loaded, load, cx); });
        EXPECT_EQ(f.state().aggregation_channel, c.chosen) << c.what;
        EXPECT_EQ(f.state().channel_message, c.note) << c.what;
        EXPECT_FALSE(f.state().channels_loading) << c.what;
        // The list is taken over in each case, also when it is empty.
        EXPECT_EQ(f.state().recorded_channels->size(), c.loaded.recorded.size()) << c.what;
    }

    PreviewFixture f;
    // A stamp that does not match is ignored as a whole. The loading mark stays too, since the
    // load that is still awaited has to end it.
    f.update([&](ScriptPreview& p, auto& cx) {
        p.channels_loading = true;
        p.apply_aggregation_channels(list({gear}, std::nullopt), p.channel_generation + 1, cx);
    });
    EXPECT_TRUE(f.state().recorded_channels->empty()) << "a superseded load changes nothing";
    EXPECT_TRUE(f.state().channels_loading);
    // The same preview is still loading. A failure with the matching stamp ends that and shows the
    // error's text as the note.
    f.update([&](ScriptPreview& p, auto& cx) {
        p.apply_aggregation_channels(
            std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                   "The outing is no longer available.")),
            p.channel_generation, cx);
    });
    EXPECT_EQ(f.state().channel_message, "The outing is no longer available.");
    EXPECT_FALSE(f.state().channels_loading);
}

TEST(ScriptPreview, ChannelChoicesPutPredefinedChannelsFirstAndStopAt256) {
    // Makes lists of the given lengths. Only p0 has a unit, to show a label with and without one,
    // and the numbers of the recorded names are padded to three digits, so c000 to c299 sort as
    // they count.
    const auto lists = [](std::size_t predefined, std::size_t recorded) {
        std::pair<std::vector<PredefinedChannel>, std::vector<RecordedChannel>> out;
        for (std::size_t i = 0; i < predefined; ++i)
            out.first.push_back(
                {.name = fmt::format("p{}", i), .unit_symbol = i == 0 ? "m/s" : ""});
        for (std::size_t i = 0; i < recorded; ++i)
            out.second.push_back({.channel = {"ecu", fmt::format("c{:03}", i)},
                                  .unit_symbol = "",
                                  .unit_kind = no_unit_kind});
        return out;
    };
    // Together 310 channels for 256 places: the 10 predefined ones take the first places and 246
    // recorded ones, c000 to c245, fill the rest.
    const auto [predefined, recorded] = lists(10, 300);
    const PreviewChannelChoices choices = aggregation_channel_choices(predefined, recorded);
    ASSERT_EQ(choices.choices->size(), 256u);
    // The total counts what there was before the cut, so a total above the number of choices tells
    // that the list was shortened.
    EXPECT_EQ(choices.total, 310u);
    EXPECT_EQ((*choices.choices)[0].binding, (Json{{"predefined", "p0"}}));
    EXPECT_EQ((*choices.choices)[0].label, "p0 (m/s)");
    EXPECT_EQ((*choices.choices)[10].binding,
              (Json{{"channel", {{"system", "ecu"}, {"name", "c000"}}}}));
    // Place 255 less the 10 predefined channels is recorded channel 245, the last that fits.
    EXPECT_EQ((*choices.choices)[255].label, "ecu / c245");
    // The edge case: 10 and 246 fill the 256 places exactly, so nothing is left out and both
    // numbers agree.
    const auto [few, fitting] = lists(10, 246);
    const PreviewChannelChoices all = aggregation_channel_choices(few, fitting);
    EXPECT_EQ(all.choices->size(), 256u);
    EXPECT_EQ(all.total, 256u) << "not truncated";
}

}  // namespace
}  // namespace kelvanor::desk
