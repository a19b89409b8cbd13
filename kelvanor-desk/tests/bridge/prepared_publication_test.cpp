#include "kelvanor-desk-model/state/state_publication.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"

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
        {"layout", [](DeskBridgeWindow&) {}, rename_first_page},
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

}  // namespace
}  // namespace kelvanor::desk
