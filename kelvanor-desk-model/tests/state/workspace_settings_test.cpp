// The settings a workspace carries: all five keys written in order, the script argument units
// and lap details preferences kept across a restart, and the values older versions persisted
// on their own read on a first run.
#include "kelvanor-desk-model/state/workspace_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SettingsRun {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();

    explicit SettingsRun(const fs::path& persistence)
        : writer([persistence] { return persistence; }) {
        init_app_globals(app, PersistentStorage::load_from({.own = persistence}, writer));
        register_state_areas(app);
        app.set_global(WorkspaceHooks{});
        open_last_workspace(app);
        test_app.run_until_parked();
    }
    void quit() {
        save_workspace_on_quit(app);
        EXPECT_TRUE(writer.flush_with_deadline(10s));
    }
};

struct Persistence {
    testing::TemporaryFolder folder;
    fs::path path = folder.path() / "persistence";
    Persistence() { fs::create_directories(path); }
    void write(const std::string& key, const std::string& text) const {
        std::ofstream(path / (key + ".json")) << text;
    }
};

ArgumentUnits units_of(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ArgumentUnits units;
    for (const auto& [key, unit] : entries)
        units.units.emplace(key, telemetry::ConcreteUnit::parse(unit));
    return units;
}

SavedLapDetailsPreferences preferences_with(const char* name) {
    auto preferences = application::read_value<application::Record<SavedLapDetailsPreferences>>(
        Json::parse(R"({"metrics":[{"channel":{"channel":{"Base":"Speed"},
            "display_unit_override":null,"fill_opacity":0,"smoothness":0,"line_style":"Solid",
            "show_value":false},"aggregation":"mean","better":"higher"}],
            "sort":{"column":"time","direction":"ascending"}})"));
    EXPECT_TRUE(preferences.has_value());
    preferences->metrics[0].name = name;
    return *preferences;
}

Json written(const SavedLapDetailsPreferences& preferences) {
    return application::write_value<application::Record<SavedLapDetailsPreferences>>(preferences);
}

TEST(WorkspaceSettings, TheCaptureWritesAllFiveKeysInOrder) {
    Persistence persistence;
    SettingsRun run(persistence.path);
    const Json settings = capture_workspace_document(run.app)["settings"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"unit_set", "satellite_view", "script_settings",
                                              "script_argument_units", "lap_details"}));
    EXPECT_EQ(settings["script_argument_units"], Json::parse(R"({"units":{}})"));
    EXPECT_EQ(settings["lap_details"]["metrics"][0]["name"], "Tmax");
}

// A lap details metric's trace radius is written within the range a trace draws with.
TEST(WorkspaceSettings, TheLapDetailsMetricsAreWrittenWithTheirRadiusInRange) {
    Persistence persistence;
    SettingsRun run(persistence.path);
    struct Case {
        float radius;
        double written;
    };
    for (const Case c : {Case{20.0F, 8.0}, Case{0.1F, 0.5}, Case{2.0F, 2.0},
                         Case{std::numeric_limits<float>::quiet_NaN(), 1.5}}) {
        SavedLapDetailsPreferences preferences = preferences_with("Radius");
        preferences.metrics[0].channel.point_radius = c.radius;
        replace_lap_details_preferences(run.app, preferences);
        const Json metric =
            capture_workspace_document(run.app)["settings"]["lap_details"]["metrics"][0];
        EXPECT_EQ(metric["channel"].value("point_radius", 1.5), c.written) << c.radius;
    }
}

// The views, the captures and the history all read the one record the entity holds; a change, an
// undone step included, puts a new record in its place, so a holder of the old one keeps it whole.
TEST(WorkspaceSettings, TheLapDetailsAreOneRecordReplacedWholeByEveryChange) {
    Persistence persistence;
    SettingsRun run(persistence.path);
    const SharedLapDetailsPreferences first = lap_details_preferences(run.app);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lap_details_preferences(run.app), first);
    const auto kept = lap_details_text(*first);
    ASSERT_TRUE(kept);

    replace_lap_details_preferences(run.app, preferences_with("Top speed"));
    const SharedLapDetailsPreferences named = lap_details_preferences(run.app);
    EXPECT_NE(named, first);
    EXPECT_EQ(named->metrics[0].name, "Top speed");
    EXPECT_EQ(first->metrics[0].name, "Tmax");

    ASSERT_TRUE(restore_lap_details_text(run.app, *kept));
    const SharedLapDetailsPreferences restored = lap_details_preferences(run.app);
    EXPECT_NE(restored, named);
    EXPECT_EQ(written(*restored), written(*first));
    EXPECT_EQ(named->metrics[0].name, "Top speed");
}

TEST(WorkspaceSettings, ArgumentUnitsAndLapDetailsComeBackAfterARestart) {
    Persistence persistence;
    const auto units = units_of({{"fuel.rate", "l"}, {"brake.limit", "bar"}});
    const auto preferences = preferences_with("Top speed");
    {
        SettingsRun run(persistence.path);
        replace_script_argument_units(run.app, units);
        replace_lap_details_preferences(run.app, preferences);
        run.quit();
    }
    SettingsRun again(persistence.path);
    EXPECT_EQ(script_argument_units(again.app), units);
    EXPECT_EQ(written(*lap_details_preferences(again.app)), written(preferences));
}

// Choosing the unit an argument already shows in is no change of the map; another unit is one,
// and takes the old one's place.
TEST(WorkspaceSettings, OnlyAnotherArgumentUnitChangesTheMap) {
    Persistence persistence;
    SettingsRun run(persistence.path);
    replace_script_argument_units(run.app, units_of({{"fuel.rate", "l"}}));
    int changes = 0;
    auto watch = run.app.observe(run.app.global<ArgumentUnitsEntity>().entity,
                                 [&](const auto&, kui::App&) { ++changes; });
    set_script_argument_unit(run.app, "fuel.rate", telemetry::ConcreteUnit::parse("l"));
    EXPECT_EQ(changes, 0);
    set_script_argument_unit(run.app, "fuel.rate", telemetry::ConcreteUnit::parse("gal"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(script_argument_units(run.app), units_of({{"fuel.rate", "gal"}}));
}

TEST(WorkspaceSettings, AFirstRunStartsFromTheValuesPersistedBeforeWorkspacesKeptThem) {
    Persistence persistence;
    persistence.write(
        "script-argument-units",
        application::write_value<application::Record<ArgumentUnits>>(units_of({{"fuel.rate", "l"}}))
            .dump());
    persistence.write("lap-details-settings", written(preferences_with("Older")).dump());
    SettingsRun run(persistence.path);
    EXPECT_EQ(script_argument_units(run.app), units_of({{"fuel.rate", "l"}}));
    EXPECT_EQ(lap_details_preferences(run.app)->metrics[0].name, "Older");
    // Once a workspace holds them, it is what a restart reads.
    replace_lap_details_preferences(run.app, preferences_with("Newer"));
    run.quit();
    SettingsRun again(persistence.path);
    EXPECT_EQ(lap_details_preferences(again.app)->metrics[0].name, "Newer");
}

// The state a workspace keeps is the current workspace's as soon as the launch has created it,
// before any window restores the rest: the script settings older versions persisted on their
// own start only the first workspace.
TEST(WorkspaceSettings, TheLaunchStateStartsFromTheCurrentWorkspace) {
    Persistence persistence;
    persistence.write("script-settings", R"({"values":{"mass":720}})");
    const auto units = units_of({{"fuel.rate", "l"}});
    {
        SettingsRun run(persistence.path);
        ASSERT_TRUE(script_settings_snapshot(run.app)->contains("mass"));
        EXPECT_EQ(script_settings_snapshot(run.app)->at("mass").value, 720);
        auto replaced =
            run.app.update(run.app.global<ScriptSettingsEntity>().entity,
                           [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                               return store.replace_values({{"mass", {650, std::nullopt}}}, cx);
                           });
        ASSERT_TRUE(replaced);
        replace_script_argument_units(run.app, units);
        run.app.update(
            run.app.global<CursorEntity>().entity,
            [](CursorState& cursor, CursorContext& cx) { set_axis(cursor, cx, CursorAxis::time); });
        run.quit();
    }
    PreferencesWriter writer([path = persistence.path] { return path; });
    kui::TestApp launched;
    kui::App& app = launched.app();
    init_app_globals(app, PersistentStorage::load_from({.own = persistence.path}, writer));
    ASSERT_TRUE(script_settings_snapshot(app)->contains("mass"));
    EXPECT_EQ(script_settings_snapshot(app)->at("mass").value, 650);
    EXPECT_EQ(app.global<ScriptSettingsRevision>().counter->load(), 0u);
    EXPECT_EQ(script_argument_units(app), units);
    EXPECT_EQ(app.global<CursorEntity>().entity.read(app).axis, CursorAxis::time);
}

// The global script settings an earlier version kept on their own start the first workspace,
// given by key or by position; what does not read is refused and leaves the first workspace
// without any.
TEST(WorkspaceSettings, AFirstRunTakesOverTheScriptSettingsInEitherForm) {
    struct Case {
        const char* stored;
        std::optional<double> mass;
        bool refused = false;
    };
    const Case cases[] = {
        {R"({"values":{"mass":720}})", 720},
        {R"({"values":{"mass":{"value":720,"unit":"kg"}},"later":1})", 720},
        {R"([{"mass":720}])", 720},
        {R"({"values":{"format":3,"mass":720}})", 720},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
        {R"([{"mass":720},1])", std::nullopt, true},
        {R"({"values":5})", std::nullopt, true},
        {R"({"values":{"mass":"heavy"}})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Persistence persistence;
        persistence.write("script-settings", c.stored);
        SettingsRun run(persistence.path);
        const auto settings = script_settings_snapshot(run.app);
        const bool refused =
            run.app.global<PersistentStorage>().launch_value_refused("script-settings");
        EXPECT_EQ(refused, c.refused);
        ASSERT_EQ(settings->contains("mass"), c.mass.has_value());
        if (c.mass) {
            EXPECT_EQ(settings->at("mass").value, *c.mass);
        }
    }
}

// The pages an earlier version kept on their own start the first workspace when they hold one
// page at least; none, or a value that does not read (refused), leave the first workspace's own.
TEST(WorkspaceSettings, AFirstRunTakesOverThePagesKeptBeforeWorkspacesHeldThem) {
    namespace pages = application::records::pages;
    using Layout = application::Record<pages::WorkspaceLayout>;
    pages::PersistedTelemetryPage page;
    page.name = "Older page";
    struct Case {
        const char* name;
        std::string stored;
        bool taken_over;
    };
    const Case cases[] = {
        {"one page", Layout::write({.pages = {page}, .active_page = 0}).dump(), true},
        {"no page", Layout::write({.pages = {}, .active_page = 0}).dump(), false},
        {"a value that does not read", R"({"pages":5})", false},
    };
    for (const Case& c : cases) {
        Persistence persistence;
        persistence.write(std::string(earlier_layout_key), c.stored);
        SettingsRun run(persistence.path);
        const Json& document =
            run.app.global<WorkspacesEntity>().entity.read(run.app).current->whole();
        const bool taken_over = document.contains("layout") &&
                                document["layout"]["pages"].size() == 1 &&
                                document["layout"]["pages"][0]["name"] == "Older page";
        EXPECT_EQ(taken_over, c.taken_over) << c.name;
        EXPECT_EQ(run.app.global<PersistentStorage>().launch_value_refused(earlier_layout_key),
                  c.stored == R"({"pages":5})")
            << c.name;
    }
}

// The first workspace is on disk as soon as the launch has made it, with the layout the program
// starts with, or with the pages an earlier version kept when there are some.
TEST(WorkspaceSettings, AFirstWorkspaceIsWrittenWithTheLayoutTheProgramStartsWith) {
    namespace pages = application::records::pages;
    using Layout = application::Record<pages::WorkspaceLayout>;
    pages::PersistedTelemetryPage built_in;
    built_in.name = "Built-in page";
    pages::PersistedTelemetryPage older;
    older.name = "Older page";
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        const char* page;
    };
    const Case cases[] = {
        {"no earlier pages", std::nullopt, "Built-in page"},
        {"earlier pages", Layout::write({.pages = {older}, .active_page = 0}).dump(), "Older page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Persistence persistence;
        if (c.stored)
            persistence.write(std::string(earlier_layout_key), *c.stored);
        PreferencesWriter writer([path = persistence.path] { return path; });
        kui::TestApp launched;
        kui::App& app = launched.app();
        init_app_globals(app, PersistentStorage::load_from({.own = persistence.path}, writer),
                         {.first_workspace_layout = [&built_in] {
                             return Layout::write({.pages = {built_in}, .active_page = 0});
                         }});
        const Workspaces& workspaces = app.global<WorkspacesEntity>().entity.read(app);
        ASSERT_TRUE(workspaces.writer->flush(10s));
        std::ifstream file(*workspace_store_folder(app) / (*workspaces.active + ".kws"));
        const Json written = Json::parse(file);
        ASSERT_TRUE(written.contains("layout")) << written.dump();
        ASSERT_EQ(written["layout"]["pages"].size(), 1u);
        EXPECT_EQ(written["layout"]["pages"][0]["name"], c.page);
    }
}

// The track an earlier version kept on its own (a definition, or only a file path) is the first
// workspace's current track; a workspace that already exists keeps its own.
TEST(WorkspaceSettings, AFirstRunTakesOverTheTrackKeptBeforeWorkspacesHeldIt) {
    const std::string ring =
        R"({"finish_point":{"lat":45.0,"lon":7.0},"points":[{"lat":45.0,"lon":7.0},)"
        R"({"lat":45.001,"lon":7.0},{"lat":45.001,"lon":7.001},{"lat":45.0,"lon":7.001}],)"
        R"("sectors":[{"name":"S1","start_point":{"lat":45.0,"lon":7.0}}],"name":"Ring"})";
    struct Case {
        const char* name;
        std::string key;
        std::string stored;
        std::optional<std::string> track;
    };
    const Case cases[] = {
        {"a stored definition", "track_selection",
         R"({"origin":"local","definition":)" + ring + "}", "Ring"},
        {"a choice without path or definition", "track_selection", R"({"origin":"orsoltCloud"})",
         std::nullopt},
        {"a path to no file", "track_path", R"("/no/such/ring.track")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Persistence persistence;
        persistence.write(c.key, c.stored);
        {
            SettingsRun run(persistence.path);
            const auto& current = run.app.global<GlobalTrack>().track;
            ASSERT_EQ(current.has_value(), c.track.has_value());
            if (c.track) {
                EXPECT_EQ(current->track->name(), *c.track);
                // The first workspace is saved with it.
                const Json document = capture_workspace_document(run.app);
                ASSERT_TRUE(document.contains("track"));
                EXPECT_NE(document["track"].dump().find("\"" + *c.track + "\""), std::string::npos)
                    << document["track"].dump();
            }
            // The program ends before any change and without the save of a quit: only what is
            // already on disk remains.
            const auto& writer = run.app.global<WorkspacesEntity>().entity.read(run.app).writer;
            ASSERT_TRUE(writer);
            EXPECT_TRUE(writer->flush(10s));
            EXPECT_TRUE(run.writer.flush_with_deadline(10s));
        }
        SettingsRun next(persistence.path);
        const auto& kept = next.app.global<GlobalTrack>().track;
        ASSERT_EQ(kept.has_value(), c.track.has_value()) << "the next start has the same track";
        if (c.track) {
            EXPECT_EQ(kept->track->name(), *c.track);
        }
    }
}

TEST(WorkspaceSettings, OlderDocumentsWithoutTheNewKeysReadWithTheirDefaults) {
    Persistence persistence;
    SettingsRun run(persistence.path);
    replace_script_argument_units(run.app, units_of({{"fuel.rate", "l"}}));
    Json document = capture_workspace_document(run.app);
    document["settings"] = Json::parse(R"({"unit_set":"Imperial","script_settings":{"Laps":3}})");
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document).has_value());
    EXPECT_TRUE(script_argument_units(run.app).units.empty());
    EXPECT_EQ(lap_details_preferences(run.app)->metrics[0].name, "Tmax");
    EXPECT_EQ(script_settings_snapshot(run.app)->size(), 1u);

    document["settings"]["lap_details"] = Json::parse(R"({"metrics":{}})");
    const auto refused = testing::restore_workspace_document(run.app, document);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "The workspace file is damaged: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace kelvanor::desk
