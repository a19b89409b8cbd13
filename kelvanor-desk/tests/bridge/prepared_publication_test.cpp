#include "kelvanor-desk-model/state/state_publication.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk/bridge/state_areas.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// The job the pump hands the service for the area, as the program's driver would run it.
std::optional<PreparedPublication> prepared(DeskBridgeWindow& w, std::string_view area) {
    while (w.jobs->try_pop()) {
    }
    w.scheduler->schedule(area);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        (void)w.scheduler->run_pump();
        while (auto job = w.jobs->try_pop()) {
            if (job->feature == area)
                return std::move(*job);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

void rename_first_page(DeskBridgeWindow& w) {
    w.app.update(w.page(0), [](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.renaming = true;
        page.commit_rename("Renamed", cx);
        page.renaming = false;
    });
}

void publish_state_areas(DeskBridgeWindow& w) {
    register_state_areas(w.app);
    add_state_publication_recipes(*w.scheduler);
}

// The UI thread hands the service a copy of the area and the service writes it: the document
// finished on another thread is the one the area showed when it was prepared, even after the
// area moved on.
TEST(PreparedPublication, TheServiceWritesTheAreaAsItWasPrepared) {
    using Step = std::function<void(DeskBridgeWindow&)>;
    struct Case {
        const char* area;
        Step setup;
        Step change;
    };
    const Case cases[] = {
        {"playback", [](DeskBridgeWindow&) {},
         [](DeskBridgeWindow& w) { set_playback_membership_counts(w.app, 5, 17); }},
        {"settings_navigation", [](DeskBridgeWindow& w) { install_settings_window(w.app); },
         [](DeskBridgeWindow& w) {
             open_settings_window(SettingsTab::general, w.test_app.window(w.handle), w.app);
         }},
        {"scripts_window",
         [](DeskBridgeWindow& w) {
             install_math_channel_registry(w.app, w.folder.path() / "library");
         },
         [](DeskBridgeWindow& w) { ASSERT_TRUE(show_scripts_window(w.app)); }},
        {"workspace", [](DeskBridgeWindow&) {}, rename_first_page},
        {"app_settings", publish_state_areas,
         [](DeskBridgeWindow& w) {
             w.app.update(w.app.global<AppSettingsEntity>().entity,
                          [](AppSettings& settings, kui::Context<AppSettings>& cx) {
                              (void)set_font_size(settings, cx, FontSizeVariant::Large);
                          });
         }},
        {"script_settings", publish_state_areas,
         [](DeskBridgeWindow& w) {
             w.app.update(w.app.global<ScriptSettingsEntity>().entity,
                          [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                              (void)store.replace_values({{"mass", {650, std::nullopt}}}, cx);
                          });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        DeskBridgeWindow w;
        c.setup(w);
        w.settle();
        auto job = prepared(w, c.area);
        ASSERT_TRUE(job);
        const Json as_prepared = w.document(c.area);
        c.change(w);
        w.settle();
        ASSERT_NE(w.document(c.area), as_prepared);

        application::PublicationUpdate finished;
        std::thread service([&] { finished = finish_publication(std::move(*job)); });
        service.join();
        EXPECT_EQ(finished.name, c.area);
        EXPECT_EQ(finished.document, as_prepared);
    }
}

// Once the root view has gone there is no workspace to publish: the area is null, without the
// pages' native configurations.
TEST(PreparedPublication, AWorkspaceWithoutItsRootViewPublishesNull) {
    DeskBridgeWindow w;
    w.app.close_window(w.handle);
    w.test_app.run_until_parked();
    auto job = prepared(w, "workspace");
    ASSERT_TRUE(job);
    const application::PublicationUpdate finished = finish_publication(std::move(*job));
    EXPECT_EQ(finished.name, "workspace");
    EXPECT_TRUE(finished.document.is_null()) << finished.document.dump();
    EXPECT_FALSE(finished.payload.has_value());
}

// The capture time is taken before the area is read, so that a reader's freshness includes the
// read itself.
TEST(PreparedPublication, TheCaptureTimeIsTakenBeforeTheAreaIsRead) {
    DeskBridgeWindow w;
    std::optional<application::MonotonicInstant> read_at;
    w.scheduler->add_recipe("probe", [&](kui::App&) {
        read_at = application::CaptureStamp::now().captured_at;
        // A read that takes a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return PreparedPublication{.feature = "probe"};
    });
    auto job = prepared(w, "probe");
    ASSERT_TRUE(job);
    ASSERT_TRUE(read_at);
    EXPECT_LE(job->stamp.captured_at, *read_at);
}

// The selection is captured on the UI thread with only what its laps' identities are worked out
// from: the digests are taken where the service writes the publication, and give the identity
// the lap is known by.
TEST(PreparedPublication, TheSelectionsLapIdentitiesAreWorkedOutWhereItIsWritten) {
    std::atomic<std::thread::id> worked_out_on{};
    DeskBridgeWindow w;
    register_state_areas(w.app);
    add_state_publication_recipes(*w.scheduler);
    const testing::FixtureOuting outing = testing::make_outing(w.app, "Outing", {11, 12});
    const auto identities = w.app.global<LapIdentityResolver>().defer;
    w.app.set_global(
        LapIdentityResolver{.defer = [&, identities](const kui::App& app, const LapHandle& lap) {
            return DeferredIdentity([&worked_out_on, identity = identities(app, lap)] {
                worked_out_on = std::this_thread::get_id();
                return identity();
            });
        }});
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     select_lap(laps, cx, outing.handle(0), ChangeOrigin{0});
                 });
    w.settle();

    auto job = prepared(w, "selection");
    ASSERT_TRUE(job);
    EXPECT_EQ(worked_out_on.load(), std::thread::id{}) << "no digest is taken on the UI thread";
    application::PublicationUpdate finished;
    std::thread::id service_thread;
    std::thread service([&] {
        service_thread = std::this_thread::get_id();
        finished = finish_publication(std::move(*job));
    });
    service.join();
    EXPECT_EQ(worked_out_on.load(), service_thread);
    const auto known = lap_identity(w.app, outing.handle(0)).id;
    ASSERT_TRUE(known);
    ASSERT_EQ(finished.document["selected"].size(), 1U) << finished.document.dump();
    EXPECT_EQ(finished.document["selected"][0]["id"], known->to_string());
    EXPECT_EQ(finished.document["selected"][0]["identity_status"], "available");
}

}  // namespace
}  // namespace kelvanor::desk
