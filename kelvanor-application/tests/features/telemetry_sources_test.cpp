#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/telemetry_sources/capture_context.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::SourcesFixture;

struct Published {
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    SourcesFixture fixture{tracker};
    Uuid id = Uuid::random_v4();
    std::optional<SourceHandle> handle;
    std::uint64_t revision = 0;

    Published() {
        auto file = telemetry::open_telemetry_file(testing::testdata("ibt/valid_test_file.ibt"));
        auto parts = describe_loaded_recording(id, std::move(*file), "outing");
        revision = parts->metadata["revision"].get<std::uint64_t>();
        handle.emplace(
            *fixture.sources->publish_recorded_source(id, parts->metadata, parts->recording));
        handle->state().mark_published();
    }
    std::optional<CapturedSnapshot> capture() {
        auto captured = fixture.sources->capture_snapshot(id, std::nullopt);
        return captured ? std::optional(*captured) : std::nullopt;
    }
};

TEST(TelemetrySourcesTest, AStoredContextNamesItsTrackAndCountsOnlyForItsGeneration) {
    Published source;
    ASSERT_TRUE(source.handle->publish_context(source.revision,
                                               testing::ready_context(Json{{"track", nullptr}})));
    ASSERT_TRUE(SourcesFixture::eventually([&] { return source.capture().has_value(); }));
    const auto first = *source.capture();
    EXPECT_EQ(first.snapshot->context->document["track_provenance"],
              (Json{{"track", nullptr}, {"definition", nullptr}}));
    EXPECT_EQ(capture_context(*first.snapshot, 0)["context_revision"], 1);

    const Json track = {{"name", "spielberg"}, {"points", Json::array()}};
    ASSERT_TRUE(source.handle->publish_context(source.revision,
                                               testing::ready_context(Json{{"track", track}})));
    ASSERT_TRUE(SourcesFixture::eventually([&] {
        auto captured = source.capture();
        return captured && captured->snapshot->context->generation == 2;
    }));
    const Json provenance = source.capture()->snapshot->context->document["track_provenance"];
    EXPECT_TRUE(provenance["track"].is_string());
    EXPECT_NE(provenance["track"], provenance["definition"])
        << "one names the source's track, one the definition";
}

TEST(TelemetrySourcesTest, AnOversizedContextIsNotStoredAndThePreviousOneStays) {
    Published source;
    ASSERT_TRUE(
        source.handle->publish_context(source.revision, testing::ready_context(Json::object())));
    ASSERT_TRUE(SourcesFixture::eventually([&] { return source.capture().has_value(); }));
    const Json huge = {{"lap_catalog", std::string(source_context_limit, 'x')}};
    ASSERT_TRUE(source.handle->publish_context(source.revision, testing::ready_context(huge)));
    ASSERT_TRUE(
        SourcesFixture::eventually([&] { return source.handle->state().context_failed.load(); }));
    auto refused = source.fixture.sources->capture_snapshot(source.id, std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "The source context could not be published within its limits.");
}

TEST(TelemetrySourcesTest, TheListingIsNotGatedButCapturesAre) {
    Published source;
    source.tracker->set_assistant_access(false);
    EXPECT_TRUE(source.fixture.sources->list_published_sources().has_value());
    EXPECT_EQ(
        source.fixture.sources->capture_snapshot_gated(source.id, std::nullopt).error().message,
        "Assistant access is disabled.");
    EXPECT_EQ(source.fixture.sources->read_channel_catalog(source.id, std::nullopt).error().code,
              ErrorCode::disabled);
    source.handle.reset();
    source.fixture.sources->catalog().try_prune();
    EXPECT_TRUE((*source.fixture.sources->list_published_sources())["outings"].empty())
        << "dropping the handle closes the source";
}

}  // namespace
}  // namespace kelvanor::application
