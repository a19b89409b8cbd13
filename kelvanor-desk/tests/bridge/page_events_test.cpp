#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

Json filter(Json types, Json min_value = nullptr, Json max_value = nullptr) {
    return {{"types", std::move(types)},
            {"text", ""},
            {"min_value", std::move(min_value)},
            {"max_value", std::move(max_value)},
            {"unit", nullptr}};
}

// The Basic Telemetry page given three detectors (by replacing its configuration).
struct EventsWindow : DeskBridgeWindow {
    EventsWindow() {
        add_page_change_adapter(app);
        Json configured = record();
        for (const char* name : {"brakes.lua", "lockups.lua", "shifts.lua"}) {
            const std::string id = application::Uuid::random_v4().to_string();
            ids.push_back(id);
            configured["events"]["detectors"].push_back({{"id", id},
                                                         {"script_name", name},
                                                         {"arguments", Json::object()},
                                                         {"script", nullptr},
                                                         {"enabled", true}});
        }
        structural::PageCommandsFeature pages;
        EXPECT_TRUE(
            run(pages, "replace", {{"target", page_id()}, {"configuration", configured}}).ok());
    }
    structural::PageEventsFeature events;
    std::vector<std::string> ids;

    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    std::string page_id() { return page(0).read(app).id.to_string(); }
    Json with_page(Json arguments) {
        arguments["page"] = page_id();
        return arguments;
    }
    std::vector<std::string> detector_ids() {
        std::vector<std::string> out;
        const Json saved = record();
        for (const Json& detector : saved["events"]["detectors"])
            out.push_back(detector["id"].get<std::string>());
        return out;
    }
};

// Markers change without restarting detectors; reordering, disabling and removing detectors
// restart them; each change is undone exactly.
TEST(PageEvents, MarkersAndDetectorsChangeAndUndoRestoresThePage) {
    EventsWindow w;
    ASSERT_EQ(w.detector_ids(), w.ids);
    const Json before = w.record();
    const auto markers = w.run(
        w.events, "configure_markers",
        w.with_page({{"show_markers", true}, {"filters", Json::array({filter({"Braking"})})}}));
    ASSERT_TRUE(markers.ok()) << markers.message();
    EXPECT_EQ(w.record()["events"]["show_markers"], true);
    EXPECT_EQ(w.record()["events"]["marker_filter"][0]["types"][0], "Braking");
    EXPECT_EQ(markers.summary["forward"]["invalidate_detectors"], false);
    ASSERT_TRUE(w.replay(w.events, "configure_markers", markers.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);

    const std::vector<std::string> reversed(w.ids.rbegin(), w.ids.rend());
    const auto reordered = w.run(w.events, "reorder_detectors", w.with_page({{"order", reversed}}));
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    EXPECT_EQ(w.detector_ids(), reversed);
    EXPECT_EQ(reordered.summary["forward"]["invalidate_detectors"], true);

    ASSERT_TRUE(w.run(w.events, "configure_detector",
                      w.with_page({{"target", w.ids[0]}, {"enabled", false}}))
                    .ok());
    ASSERT_TRUE(w.run(w.events, "remove_detector", w.with_page({{"target", w.ids[1]}})).ok());
    EXPECT_EQ(w.detector_ids(), (std::vector<std::string>{w.ids[2], w.ids[0]}));
    EXPECT_EQ(w.record()["events"]["detectors"][1]["enabled"], false);

    auto snapshot = std::make_shared<const application::PublishedSnapshot>(w.published());
    const auto inspected = w.events.read_published("inspect", w.document("workspace"), snapshot,
                                                   {{"page", w.page_id()}});
    ASSERT_TRUE(inspected) << inspected.error().message;
    ASSERT_EQ((*inspected)["scripts"].size(), 2U);
    EXPECT_EQ((*inspected)["scripts"][0]["status"], "unavailable");
    EXPECT_EQ((*inspected)["scripts"][0]["script"], "shifts.lua");
}

TEST(PageEvents, RefusesIncompleteOrUnknownChanges) {
    EventsWindow w;
    const Json before = w.record();
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"nothing to configure", "configure_markers", w.with_page({}),
         "Provide show_markers or filters."},
        {"missing from the order", "reorder_detectors",
         w.with_page({{"order", {w.ids[0], w.ids[1]}}}),
         "List every current detector identity exactly once."},
        {"repeated in the order", "reorder_detectors",
         w.with_page({{"order", {w.ids[0], w.ids[0], w.ids[1]}}}),
         "List every current detector identity exactly once."},
        {"unknown detector", "remove_detector",
         w.with_page({{"target", application::Uuid::random_v4().to_string()}}),
         "The page configuration changed. Inspect it before retrying this structural action."},
        {"inverted bounds", "configure_markers",
         w.with_page({{"filters", Json::array({filter(Json::array(), 5, 1)})}}),
         "The minimum event value cannot exceed the maximum."},
        {"unknown operation", "add_marker", w.with_page({}), "Unknown page event operation."},
    };
    for (const Case& c : cases) {
        const auto done = w.run(w.events, c.operation, c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.record(), before) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
