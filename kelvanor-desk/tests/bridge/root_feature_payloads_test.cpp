// The page structure's commits check what their preparation handed over: a request that carries
// no prepared change of the feature's kind is told that no coherent page configuration is
// published, and changes nothing.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {
namespace {

using testing::DeskBridgeWindow;

TEST(RootFeaturePayloads, ACommitWithoutItsPreparedChangeFindsNoCoherentPageConfiguration) {
    DeskBridgeWindow w;
    add_page_change_adapter(w.app);
    const auto names = w.page_names();
    for (const char* feature :
         {"pages", "setting_overrides", "page_events", "layout_transfer", "widget_transfer",
          "widgets", "plot_channels", "plot_axes", "widget_channels"}) {
        SCOPED_TRACE(feature);
        const auto answer = w.commit({.feature = feature,
                                      .operation = "set",
                                      .expected_revision = w.document("workspace")["revision"]});
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, application::ErrorCode::unavailable);
        EXPECT_EQ(answer.error().message, structural::unpublished_text);
    }
    EXPECT_EQ(w.page_names(), names);
}

// An event edit read from an older publication of the pages is refused with the revisions it
// expected and found, to be inspected again, and lands nowhere.
TEST(RootFeaturePayloads, AnEventEditFromAnOlderPublicationIsARevisionConflict) {
    DeskBridgeWindow w;
    add_page_change_adapter(w.app);
    const auto names = w.page_names();
    const auto revision = w.document("workspace")["revision"].get<std::uint64_t>();
    application::StagedChange staged{.summary = application::Json::object(), .attached = {}};
    staged.attached =
        application::Payload::of(std::make_shared<const structural::PageEventsEdit>());
    const auto answer = w.commit({.feature = "page_events",
                                  .operation = "set",
                                  .expected_revision = revision + 1,
                                  .prepared = std::move(staged)});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(),
              application::ApplicationError::revision_conflict(revision + 1, revision));
    EXPECT_EQ(w.page_names(), names);
    EXPECT_EQ(w.document("workspace")["revision"].get<std::uint64_t>(), revision);
}

// An event edit read from a publication whose page was published anew since is refused as a
// changed page configuration, even when the page came back to the content the edit read, and
// lands nowhere; read from the page as published now, the same edit lands.
TEST(RootFeaturePayloads,
     AnEventEditReadBeforeItsPageWasPublishedAnewIsAPageConfigurationConflict) {
    DeskBridgeWindow w;
    add_page_change_adapter(w.app);
    structural::PageEventsFeature events;
    const auto prepare = [&] {
        const application::PublishedSnapshot snapshot = w.published();
        const application::Json arguments = {
            {"page", w.page(0).read(w.app).id.to_string()},
            {"show_markers", !w.page(0).read(w.app).events.show_markers},
            {"expected_revision", snapshot.document("workspace")["revision"]}};
        auto staged = events.prepare_commit(
            snapshot,
            {.feature = "page_events", .operation = "configure_markers", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return application::UiCommitRequest{
            .feature = "page_events",
            .operation = "configure_markers",
            .arguments = arguments,
            .expected_revision = arguments["expected_revision"].get<std::uint64_t>(),
            .prepared = std::move(*staged)};
    };
    auto request = prepare();
    const bool shown = w.page(0).read(w.app).events.show_markers;
    // The page changes and changes back: its content is what the edit read.
    for (int toggle = 0; toggle < 2; ++toggle) {
        w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.show_sectors = !p.show_sectors;
            cx.notify();
        });
        w.settle();
    }
    const auto refused = w.commit(std::move(request));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, structural::page_changed_text);
    EXPECT_EQ(w.page(0).read(w.app).events.show_markers, shown);

    const auto landed = w.commit(prepare());
    ASSERT_TRUE(landed.has_value()) << landed.error().message;
    EXPECT_NE(w.page(0).read(w.app).events.show_markers, shown);
}

}  // namespace
}  // namespace kelvanor::desk
