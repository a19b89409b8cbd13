/*
 * Checks the program's shared state from start to quit: the order in which it is set up, what is
 * saved, and what a later run reads back. State lives in globals of the app, backed by a storage
 * that loads from a folder and writes through a PreferencesWriter. Most tests build one or more
 * runs over the same temporary folder, each flushed when it ends. Others work directly on the
 * stored forms, the channel history, the track state and the interaction events.
 */
#include "kelvanor-desk-model/state/app_globals.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using telemetry::LabeledChannel;
constexpr auto flush_wait = 30s;  // an upper bound only

// One run of the program's state over a persistence folder: created, used, flushed at quit.
struct ProgramRun {
    kui::TestApp app;
    // The writer is passed in from outside so that successive runs can share it; it has to outlive
    // the run, whose destructor still flushes.
    explicit ProgramRun(const std::filesystem::path& folder, PreferencesWriter& writer) {
        init_app_globals(
            app, PersistentStorage::load_from({.own = folder, .installed = std::nullopt}, writer));
    }
    // Looked up among the app's globals on each call, since the storage was handed over to the app
    // at setup.
    PersistentStorage& storage() { return app.app().global_mut<PersistentStorage>(); }
    // The destructor body runs before the app member is destroyed, so the storage can still be
    // reached. Leaving the scope of a run is thus what completes its saving, and a flush that
    // misses the deadline fails the test.
    ~ProgramRun() { EXPECT_TRUE(storage().flush_with_deadline(flush_wait)); }
};

struct RestartTest : ::testing::Test {
    testing::LogCapture log;
    testing::TempFolder root;
    // Declared after root, which its callback uses: members are destroyed in reverse order, so the
    // writer goes before the folder does.
    PreferencesWriter writer{[this] {
        create_persistence_folder(root.path());
        return root.path();
    }};
};

TEST_F(RestartTest, TheSavedFontSizeReachesTheThemeBeforeTheFirstWindow) {
    struct Case {
        std::optional<std::string_view> saved;
        float font_size_px;
    };
    // With nothing saved the size is 14 px; Large gives 16 and ExtraSmall 10. Both saved sizes
    // differ from the default, so a setting that was ignored would show.
    for (const Case& c :
         {Case{std::nullopt, 14.0F}, Case{R"({"font_size":"Large","unit_set":"Metric"})", 16.0F},
          Case{R"({"font_size":"ExtraSmall","unit_set":"Metric"})", 10.0F}}) {
        // The folder is shared by the cases, so the file is cleared first. Removing a file that
        // isn't there is no error.
        std::filesystem::remove(root / "app-settings.json");
        if (c.saved)
            testing::write_text(root / "app-settings.json", *c.saved);
        // Created inside the loop, so this run is flushed and gone before the next case touches
        // the file.
        ProgramRun run(root.path(), writer);
        auto& app = run.app.app();
        // The widget kit is set up before the settings are applied, because the saved size ends up
        // in its global theme.
        orsolt::ui::init_widget_kit(app);
        apply_appearance_settings(app);
        EXPECT_EQ(orsolt::ui::Theme::global(app).font_size, c.font_size_px)
            << c.saved.value_or("nothing saved");
    }
}

TEST_F(RestartTest, WhatTheUserSetSurvivesARestart) {
    // Differs from a default tracker in both bounds and display, so a default read back in the
    // second run would not compare equal.
    const WindowPositionTracker placed{
        .bounds = WindowBounds{.state = WindowState::Windowed,
                               .bounds = {.origin = {.x = 40, .y = 30},
                                          .size = {.width = 1200, .height = 800}}},
        .display = 0};
    {
        // The enclosing block matters: the first run must end, and so flush, before the second one
        // loads the folder.
        ProgramRun first(root.path(), writer);
        auto& app = first.app.app();
        app.update(app.global<AppSettingsEntity>().entity,
                   [](AppSettings& s, kui::Context<AppSettings>& cx) {
                       set_unit_set(s, cx, UnitSet::Imperial);
                   });
        ASSERT_TRUE(set_vehicle_geometry(app, {.car_width_m = 1.8}));
        // The position is registered under the same key in both runs; the key is what ties the
        // stored value to the entity.
        auto window =
            first.storage().register_entity<WindowPositionTracker>(main_window_position_key, app);
        app.update(window, [&](WindowPositionTracker& w, auto& cx) {
            w = placed;
            // Announces the change after the tracker has been replaced as a whole, so whoever
            // observes the entity reads the new value.
            cx.notify();
        });
        // Given a file, read back as a folder: /data/laps/spa.ibt is remembered as /data/laps.
        LastUsedFolders::remember(app, LastUsedFolderKind::Lap, "/data/laps/spa.ibt");
        remember_channel_mappings(app, {{LabeledChannel::Throttle, "TPS", nullptr}},
                                  PiTimeUnit::Seconds);
    }
    // Uses the same folder as the first run but a new app, so what is read below can only have
    // come through the stored files.
    ProgramRun second(root.path(), writer);
    auto& app = second.app.app();
    const auto settings = read_app_settings(app);
    EXPECT_EQ(settings.unit_set, UnitSet::Imperial);
    EXPECT_EQ(settings.satellite_view.car_width_m, 1.8);
    EXPECT_EQ(second.storage()
                  .register_entity<WindowPositionTracker>(main_window_position_key, app)
                  .read(app),
              placed);
    EXPECT_EQ(LastUsedFolders::get(app, LastUsedFolderKind::Lap), "/data/laps");
    const auto& history = app.global<LabeledChannelHistoryEntity>().entity.read(app);
    ASSERT_EQ(history.choices.size(), 1u);
    EXPECT_EQ(history.pi_xls_time_unit, PiTimeUnit::Seconds);
}

TEST_F(RestartTest, AFirstLaunchStartsFromDefaultsAndWritesNothing) {
    {
        // Reading defaults must not count as a change. The block ends the run, so the folder is
        // inspected only after the flush at quit.
        ProgramRun first(root.path(), writer);
        EXPECT_EQ(read_app_settings(first.app), AppSettings{});
        EXPECT_EQ(LastUsedFolders::get(first.app, LastUsedFolderKind::Track), std::nullopt);
    }
    EXPECT_TRUE(testing::file_names(root.path()).empty());
    EXPECT_TRUE(log.contains("No persistent value found for entity app-settings, using default"));
}

// Stored files are parsed first and each value is read from the parsed value: a file valid by
// its record's rules keeps the user's values; only a refused one is set aside for the defaults.
TEST_F(RestartTest, StoredFilesAreKeptOrSetAsideByTheirRecordsRules) {
    // One stored file for one key. holds looks at the state after loading, and refusal is the text
    // expected in the log.
    struct Case {
        const char* name;
        std::string_view key;
        const char* stored;
        std::function<bool(kui::App&, PersistentStorage&)> holds;
        const char* refusal;  // nothing: the file is valid
    };
    // These readers are captured by reference in the cases, so they have to be declared first and
    // live as long as the table.
    const auto settings = [](kui::App& app, PersistentStorage&) { return read_app_settings(app); };
    const auto history = [](kui::App& app, PersistentStorage&) {
        return app.global<LabeledChannelHistoryEntity>().entity.read(app);
    };
    const auto window = [](kui::App& app, PersistentStorage& storage) {
        // The window position is read by registering its entity, so for these cases the stored
        // value is asked for inside holds.
        return storage.register_entity<WindowPositionTracker>(main_window_position_key, app)
            .read(app);
    };
    const auto no_folders = [](kui::App& app, PersistentStorage&) {
        return app.global<LastUsedFolders>().folders.empty();
    };
    // Records may be stored as arrays, with members in order and later ones left out. How short
    // they may be depends on the record: an empty array is a valid history but is refused for
    // settings.
    const Case cases[] = {
        {"settings of the three leading members", app_settings_key, R"([true,"Large","Imperial"])",
         [&](kui::App& app, PersistentStorage& s) {
             // Three array elements fill the first three members, and update_channel, which was
             // not given, stays unset.
             const AppSettings read = settings(app, s);
             return read.assistant_access && read.font_size == FontSizeVariant::Large &&
                    read.unit_set == UnitSet::Imperial && !read.update_channel;
         },
         nullptr},
        {"settings with a repeated member", app_settings_key,
         R"({"font_size":"Small","unit_set":"Metric","font_size":"Large"})",
         [&](kui::App& app, PersistentStorage& s) {
             // Of a repeated member the last one wins: Large replaces Small.
             return settings(app, s).font_size == FontSizeVariant::Large;
         },
         nullptr},
        {"settings of no members", app_settings_key, "[]",
         [&](kui::App& app, PersistentStorage& s) { return settings(app, s) == AppSettings{}; },
         "invalid length 1, expected struct AppSettings with 7 elements"},
        {"an empty history array", labeled_channel_history_key, "[]",
         [&](kui::App& app, PersistentStorage& s) {
             return history(app, s) == LabeledChannelHistory{};
         },
         nullptr},
        {"a history of its choices alone", labeled_channel_history_key,
         R"([[{"label":"Throttle","channel_name":"TPS"}]])",
         [&](kui::App& app, PersistentStorage& s) {
             // The outer array is the record and the inner one its choices; with no second element
             // the time unit stays empty.
             const auto read = history(app, s);
             return read.choices.size() == 1 && !read.pi_xls_time_unit;
         },
         nullptr},
        {"a history with a repeated member", labeled_channel_history_key,
         R"({"choices":[],"pi_xls_time_unit":"Minutes","choices":[{"label":"Brake",)"
         R"("channel_name":"BRK"}]})",
         [&](kui::App& app, PersistentStorage& s) {
             // The second choices list replaces the empty first one, while the time unit standing
             // between them is kept.
             const auto read = history(app, s);
             return read.choices.size() == 1 && read.pi_xls_time_unit == PiTimeUnit::Minutes;
         },
         nullptr},
        {"a history whose choices are no array", labeled_channel_history_key, R"([{"a":1}])",
         [&](kui::App& app, PersistentStorage& s) {
             // One bad member refuses the whole file, so the history falls back to its default.
             return history(app, s) == LabeledChannelHistory{};
         },
         "invalid type: map, expected a sequence"},
        {"a window of fractional pixels", main_window_position_key,
         R"({"bounds":{"Maximized":{"origin":{"x":0.1,"y":-20},)"
         R"("size":{"width":1280,"height":720.5}}},"display":2})",
         [&](kui::App& app, PersistentStorage& s) {
             // The pixels are floats, so the stored 0.1 is compared with 0.1F; the double 0.1
             // would not be equal.
             const auto read = window(app, s);
             return read.bounds && read.bounds->state == WindowState::Maximized &&
                    read.bounds->bounds.origin.x == 0.1F && read.display == 2u;
         },
         nullptr},
        {"folders with a repeated kind", last_used_folders_key, R"({"Lap":"/a","Lap":"/b"})",
         [](kui::App& app, PersistentStorage&) {
             // Repeated map keys follow the same rule as repeated members, so the later folder is
             // kept.
             return LastUsedFolders::get(app, LastUsedFolderKind::Lap) == "/b";
         },
         nullptr},
        {"folders of an unknown kind", last_used_folders_key, R"({"Lap":"/a","Video":"/b"})",
         no_folders,
         "unknown variant `Video`, expected one of `Track`, `Lap`, `Layout`, `MathChannel`, "
         "`Settings`, `Workspace`"},
        {"a folder that is no text", last_used_folders_key, R"({"Lap":3})", no_folders,
         "invalid type: integer `3`, expected path string"},
        {"folders as a list", last_used_folders_key, R"(["Lap"])", no_folders,
         "invalid type: sequence, expected a map"},
        {"a window state without its frame", main_window_position_key,
         R"({"bounds":"Windowed","display":null})",
         [&](kui::App& app, PersistentStorage& s) {
             // The word Windowed without its frame is not enough for a position, and the tracker
             // goes back to its defaults.
             return window(app, s) == WindowPositionTracker{};
         },
         "invalid type: unit variant, expected newtype variant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by the cases; a refusal left from an earlier one could otherwise
        // satisfy the check of a later one.
        log.clear();
        // Removes everything, including a file set aside by the case before, which would otherwise
        // be taken for a refusal of this one.
        std::filesystem::remove_all(root.path());
        create_persistence_folder(root.path());
        const auto file = root / (std::string(c.key) + ".json");
        // Written before the run is built, since the storage loads the folder when it is created.
        testing::write_text(file, c.stored);
        ProgramRun run(root.path(), writer);
        // Runs before the search for a file set aside, because for some keys it is this call that
        // asks for the stored value.
        EXPECT_TRUE(c.holds(run.app.app(), run.storage()));
        auto aside = file;
        // Appends to the whole file name, so the ending .json stays: app-settings.json becomes
        // app-settings.json.damaged.
        aside += ".damaged";
        EXPECT_EQ(std::filesystem::exists(aside), c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_TRUE(log.contains(c.refusal));
        }
    }
}

TEST(LastUsedFolders, StoredFormsAndManagedDownloads) {
    using Form = PersistedForm<LastUsedFolders>;
    // Decodes text without an app or a folder, so the rules of the stored form are checked apart
    // from loading. A refused text gives an empty result.
    auto read = [](const char* text) { return decode_stored_text<LastUsedFolders, Form>(text); };
    EXPECT_EQ(read(R"({"Lap":"/a","Lap":"/b"})")->folders.at(LastUsedFolderKind::Lap), "/b");
    EXPECT_FALSE(read(R"({"Lap":"/a","Video":"/b"})"));
    EXPECT_FALSE(read(R"({"Lap":3})"));
    EXPECT_FALSE(read(R"(["Lap"])"));
}

TEST(LabeledChannelHistory, RemembersNewestFirstAndSuggestsWhatTheFileHas) {
    const application::Json percent = {{"Percentage", "Percent"}};
    const application::Json fraction = {{"Percentage", "UnitFraction"}};
    LabeledChannelHistory history;
    history.record(
        {{LabeledChannel::Throttle, "TPS", percent}, {LabeledChannel::Brake, "BRK", nullptr}},
        std::nullopt);
    // TPS is recorded again with another unit. Two entries and two more make three choices,
    // because the same label and name replace the older entry; as the last one given, TPS comes
    // first.
    history.record(
        {{LabeledChannel::Throttle, "Pedal", nullptr}, {LabeledChannel::Throttle, "TPS", fraction}},
        PiTimeUnit::Milliseconds);
    ASSERT_EQ(history.choices.size(), 3u);
    EXPECT_EQ(history.choices[0].channel_name, "TPS");
    EXPECT_EQ(history.choices[0].source_unit, fraction);

    // TPS is the newest throttle choice but isn't among these names, so the suggestion passes on
    // to Pedal, the next one that is.
    const auto suggested = history.suggest({"Pedal", "BRK"});
    EXPECT_EQ(suggested.at(LabeledChannel::Throttle).first, "Pedal");
    EXPECT_EQ(suggested.at(LabeledChannel::Brake).first, "BRK");
    // The unit suggested is the one recorded last, not the percent from the first call.
    EXPECT_EQ(history.suggest({"TPS"}).at(LabeledChannel::Throttle).second, fraction);

    const auto json = PersistedForm<LabeledChannelHistory>::encode(history);
    EXPECT_EQ(json["pi_xls_time_unit"], "Milliseconds");
    EXPECT_EQ(PersistedForm<LabeledChannelHistory>::decode(json), history);
    // One unknown label refuses the whole history instead of dropping that choice.
    EXPECT_FALSE(PersistedForm<LabeledChannelHistory>::decode(
        application::Json{{"choices", {{{"label", "Turbo"}, {"channel_name", "x"}}}}}));
    // A remembered unit must be a unit.
    EXPECT_FALSE(PersistedForm<LabeledChannelHistory>::decode(application::Json{
        {"choices",
         {{{"label", "Throttle"}, {"channel_name", "x"}, {"source_unit", "fraction"}}}}}));
}

TEST(TrackState, GenerationsAndThePreparedFlag) {
    kui::TestApp app;
    install_track_state(app);
    int recorded = 0;
    // Counts how often a track change is reported as a change of the workspace.
    app.app().set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    // The track is empty in all three calls, yet each one raises the generation and is recorded:
    // setting the same track again still counts.
    track_state::set_track(std::nullopt, false, false, app);
    EXPECT_EQ(app.app().global<GlobalTrack>().generation, 1u);
    EXPECT_FALSE(track_state::is_prepared(app));
    track_state::set_track(std::nullopt, false, true, app);
    EXPECT_TRUE(track_state::is_prepared(app));
    // The flag follows the latest call and does not stick: it was set by the second call and is
    // cleared by this one.
    track_state::set_track(std::nullopt, true, false, app);
    EXPECT_FALSE(track_state::is_prepared(app));
    EXPECT_EQ(app.app().global<GlobalTrack>().generation, 3u);
    EXPECT_EQ(recorded, 3);
}

// Each step the program hands in runs where it belongs: it finds what came before it and
// nothing of what comes after.
TEST_F(RestartTest, TheProgramsStepsRunInTheirPlacesOfTheSequence) {
    // What one step found: its name, and for six globals, in the order listed in look, whether
    // each was there.
    struct Seen {
        std::string step;
        std::vector<bool> present;
    };
    std::vector<Seen> seen;
    const auto look = [&seen](std::string step) {
        // The step name is copied because the returned function runs after look has returned; seen
        // is captured by reference so that all steps add to one list.
        return [&seen, step](kui::App& app) {
            seen.push_back(
                {step,
                 {app.has_global<PersistentStorage>(), app.has_global<InteractionChangesEntity>(),
                  app.has_global<AppSettingsEntity>(), app.has_global<LastUsedFolders>(),
                  app.has_global<WorkspacesEntity>(), app.has_global<CursorEntity>()}});
        };
    };
    // Declared after seen, so the app is destroyed first and the steps it was given never refer to
    // a list that is gone.
    kui::TestApp app;
    // ProgramRun takes no steps, so this test sets up the app itself and has to flush by hand at
    // its end.
    init_app_globals(
        app, PersistentStorage::load_from({.own = root.path(), .installed = std::nullopt}, writer),
        {.keyboard_shortcuts = look("shortcuts"),
         .maps = look("maps"),
         .managed_downloads = look("downloads"),
         .live_coordinator = look("coordinator"),
         .math_channels = look("math channels")});
    // storage, interaction changes, settings, last used folders, workspaces, cursor
    const std::vector<std::pair<std::string, std::vector<bool>>> expected = {
        {"shortcuts", {true, false, false, false, false, false}},
        {"maps", {true, true, false, false, false, false}},
        {"downloads", {true, true, true, true, false, false}},
        {"coordinator", {true, true, true, true, true, true}},
        {"math channels", {true, true, true, true, true, true}}};
    // Stops on a missing or extra step before the loop reads both lists by the same index.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The name is compared as well as the globals: the last two steps find the same six
        // present, and only their place in the list shows which ran first.
        EXPECT_EQ(seen[i].step, expected[i].first);
        EXPECT_EQ(seen[i].present, expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(app.app().has_global<AvailableExtraChannels>());
    EXPECT_TRUE(app.app().global_mut<PersistentStorage>().flush_with_deadline(flush_wait));
}

TEST(InteractionChanges, OnlyTheRecordedOriginsBecomeEvents) {
    kui::TestApp app;
    install_interaction_changes(app);
    std::vector<InteractionChange> heard;
    // The subscription is kept in a local so that it lasts through the loop below.
    auto listening = app.app().subscribe<InteractionChange>(
        app.app().global<InteractionChangesEntity>().entity,
        [&](const auto&, const InteractionChange& c, kui::App&) { heard.push_back(c); });
    // Seven origins go in and four events come out. The fourth event is origin 4, so 5 and 9 are
    // dropped, and so is one of the origins below 4.
    for (ChangeOrigin origin : {0, 1, 2, 3, 4, 5, 9})
        record_interaction_change(origin, std::nullopt, app);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[3].origin, 4);
    EXPECT_FALSE(heard[0].outing);
}

}  // namespace
}  // namespace kelvanor::desk
