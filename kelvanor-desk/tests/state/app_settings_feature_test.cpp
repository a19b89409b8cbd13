/*
 * Publishes the app settings as JSON and answers "inspect" from that published record. The
 * settings entity and the revision global are installed first, and the feature shares the
 * revision's counter, so it can tell whether a published record is still the latest. The test
 * takes one record through three states: not yet published, current, and overtaken by a newer
 * revision.
 */
#include "kelvanor-desk/state/app_settings_feature.hpp"

#include <gtest/gtest.h>

#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

TEST(AppSettingsArea, PublishesTheRecordAndAnswersInspectByRevision) {
    kui::TestApp app;
    app.app().set_global(AppSettingsEntity{
        app.app().new_entity_with(AppSettings{.assistant_access = false,
                                              .font_size = FontSizeVariant::Large,
                                              .unit_set = UnitSet::Imperial,
                                              .satellite_view = {},
                                              .update_channel = std::nullopt,
                                              .plot_wheel = PlotWheel::Zoom,
                                              .color_vision = ColorVisionSetting::standard})});
    register_app_settings_revision(app);
    // The test keeps the same counter the feature holds, so raising it below stands for a settings
    // change without publishing anew.
    const auto counter = app.app().global<AppSettingsRevision>().counter;
    AppSettingsFeature feature(counter);
    auto snapshot = std::make_shared<application::PublishedSnapshot>();
    snapshot->snapshot_id = application::Uuid::random_v4();

    const Json shortcuts = {{"Quit", Json::array({"ctrl-q"})}};
    const auto published = publish_app_settings(app, shortcuts);
    EXPECT_EQ(published["settings"]["font_size"], "Large");
    const auto read = read_published_app_settings(published);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->second.unit_set, UnitSet::Imperial);

    // A null record means nothing has been published yet, which gives the pending message and not
    // an empty answer.
    EXPECT_EQ(feature.read_published("inspect", nullptr, snapshot, Json::object()).error().message,
              app_settings_pending_message);
    auto latest = feature.read_published("inspect", published, snapshot, Json::object());
    ASSERT_TRUE(latest);
    EXPECT_EQ((*latest)["keyboard_shortcuts"], shortcuts);
    EXPECT_EQ((*latest)["is_latest"], true);

    // The record in `published` keeps its old revision while the counter goes from 0 to 1. A plain
    // inspect is now refused, and only `allow_older` gets the old record, together with the latest
    // revision.
    counter->fetch_add(1);
    EXPECT_EQ(
        feature.read_published("inspect", published, snapshot, Json::object()).error().message,
        app_settings_newer_message);
    auto older =
        feature.read_published("inspect", published, snapshot, Json{{"allow_older", true}});
    ASSERT_TRUE(older);
    EXPECT_EQ((*older)["latest_revision"], 1);
    EXPECT_EQ(read_published_app_settings(Json{{"settings", nullptr}}).error().message,
              app_settings_pending_message);
}

}  // namespace
}  // namespace kelvanor::desk
