/*
 * Runs the setting override commands of a telemetry page through a desk bridge window and checks
 * what they leave behind. Each test builds its own window, sends "set" or "remove" with JSON
 * arguments, and then reads the page back in its persisted form. A record taken before the first
 * command is the yardstick: undo, removal and refusal must all end at a record equal to it.
 * Replays feed the "inverse" and "forward" changes from a command's summary back under the "set"
 * operation.
 */
#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/setting_overrides.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

struct OverridesWindow : DeskBridgeWindow {
    // The base is constructed first, so app exists here, and the adapter is in place before a test
    // body runs its first command.
    OverridesWindow() { add_page_change_adapter(app); }
    structural::SettingOverridesFeature overrides;

    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    std::string page_id() { return page(0).read(app).id.to_string(); }
    // Without a unit the argument is still sent, as an explicit null under "unit".
    Json set(std::string name, double value, Json unit = nullptr) {
        return {{"page", page_id()}, {"name", std::move(name)}, {"value", value}, {"unit", unit}};
    }
    // Reads from a snapshot of the published state, not from the live page. A failed read returns
    // the error message as a JSON string instead of an object.
    Json inspect() {
        auto snapshot = std::make_shared<const application::PublishedSnapshot>(published());
        auto answer = overrides.read_published("inspect", document("workspace"), snapshot,
                                               {{"page", page_id()}});
        return answer ? *answer : Json(answer.error().message);
    }
};

// An override lands in the page's configuration, shows beside the global values, and undo and
// removal take it away again.
TEST(SettingOverrides, SetShowsInTheInspectionAndUndoAndRemoveTakeItAway) {
    OverridesWindow w;
    const Json before = w.record();
    const auto done = w.run(w.overrides, "set", w.set("mass", 1500, "kg"));
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.record()["settings"]["mass"]["value"], 1500.0);
    EXPECT_EQ(w.record()["settings"]["mass"]["unit"], "kg");
    const Json inspected = w.inspect();
    EXPECT_EQ(inspected["page"], w.page_id());
    EXPECT_EQ(inspected["overrides"]["mass"]["value"], 1500.0);
    // No global values are set in this window, so the effective settings are the overrides alone.
    EXPECT_EQ(inspected["effective"], inspected["overrides"]);
    EXPECT_TRUE(inspected["global"].empty());

    ASSERT_TRUE(w.replay(w.overrides, "set", done.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);
    // Puts the 1500 kg override back, so that the next set replaces an existing value and unit
    // instead of adding a new name.
    ASSERT_TRUE(w.replay(w.overrides, "set", done.summary["forward"]).ok());

    // A unit of spaces is no unit; setting the name again replaces it.
    ASSERT_TRUE(w.run(w.overrides, "set", w.set("mass", 1400, "  ")).ok());
    // The key itself must be gone: neither the earlier "kg" nor a null may remain.
    EXPECT_FALSE(w.record()["settings"]["mass"].contains("unit"));
    ASSERT_TRUE(w.run(w.overrides, "remove", {{"page", w.page_id()}, {"name", "mass"}}).ok());
    EXPECT_EQ(w.record(), before);
}

// A recorded override change is read by its record: a missing half is named, and the array
// form replays as the object does.
TEST(SettingOverrides, ARecordedChangeIsReadByItsRecord) {
    OverridesWindow w;
    const Json before = w.record();
    const auto done = w.run(w.overrides, "set", w.set("mass", 1500, "kg"));
    ASSERT_TRUE(done.ok()) << done.message();
    const Json inverse = done.summary["inverse"];
    for (const char* half : {"before", "after"}) {
        // A fresh copy for each pass, so that exactly one half is missing at a time.
        Json missing = inverse;
        missing.erase(half);
        const auto refused = w.replay(w.overrides, "set", missing);
        ASSERT_FALSE(refused.ok()) << half;
        EXPECT_EQ(refused.result.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_EQ(refused.message(), std::string("missing field `") + half + "`");
    }
    // The array has no field names, so position decides: the before half comes first, then the
    // after half.
    const auto undone =
        w.replay(w.overrides, "set", Json::array({inverse["before"], inverse["after"]}));
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(), before);
}

// The user renaming the page does not hold an override back: it lands at once, and the rename
// goes on with the text typed so far.
TEST(SettingOverrides, AnOverrideLandsWhileThePageIsBeingRenamed) {
    OverridesWindow w;
    const kui::EntityId page = w.page(0).id();
    w.app.update(w.page(0), [](TelemetryPage& edited, kui::Context<TelemetryPage>&) {
        edited.renaming = true;
    });
    // Confirms that the flag alone makes the page busy; otherwise the set below would not be
    // tested against a rename.
    ASSERT_TRUE(w.page(0).read(w.app).is_busy(w.app));
    const auto done = w.run(w.overrides, "set", w.set("mass", 1500, "kg"));
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(w.record()["settings"]["mass"]["value"], 1500.0);
    // The same entity id shows that the override was applied to the live page, not to a
    // replacement for it.
    EXPECT_EQ(w.page(0).id(), page);
    EXPECT_TRUE(w.page(0).read(w.app).renaming);
}

TEST(SettingOverrides, RefusesBadNamesUnitsAndMissingOverrides) {
    OverridesWindow w;
    const Json before = w.record();
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string refusal;
    };
    // Each case is wrong in one way only. The long name has 65 letters, one over the limit of 64,
    // and the unknown operation carries arguments that "set" would accept.
    const std::vector<Case> cases = {
        {"leading space", "set", w.set(" mass", 1),
         "A setting name cannot start or end with a space."},
        {"too long", "set", w.set(std::string(65, 'a'), 1),
         "Use a setting name of 1-64 characters without control characters."},
        {"not overridden",
         "remove",
         {{"page", w.page_id()}, {"name", "mass"}},
         "The page has no override of 'mass'."},
        {"unknown operation", "rename", w.set("mass", 1), "Unknown setting override operation."},
    };
    for (const Case& c : cases) {
        const auto done = w.run(w.overrides, c.operation, c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        // All cases share one window, so this also proves that the next case starts from an
        // unchanged page.
        EXPECT_EQ(w.record(), before) << c.name;
    }
    const auto unit = w.run(w.overrides, "set", w.set("mass", 1, "parsec-ish"));
    EXPECT_TRUE(unit.message().starts_with("Setting 'mass': unknown unit 'parsec-ish'"))
        << unit.message();
}

}  // namespace
}  // namespace kelvanor::desk
