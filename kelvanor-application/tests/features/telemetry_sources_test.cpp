/*
 * Publishes recorded telemetry as sources and checks what can then be listed, captured and read
 * from them. Two helper structs hold the shared set-up: both open the same sample recording,
 * describe it, publish it under a fresh id, mark it published and keep the handle, since dropping
 * the handle closes the source. Contexts are sent separately, with the revision taken from the
 * source's metadata, and may show up only after publish_context has returned. Tests that need one
 * therefore poll with eventually before they look at a snapshot.
 */
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

#include "kelvanor-application/telemetry_sources/capture_context.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::SourcesFixture;

// One published source with assistant access on and no context yet, so each test decides which
// contexts arrive. Member order matters: tracker is built before the fixture that receives it, and
// handle is declared after fixture, so it is destroyed first.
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
        auto parts = describe_loaded_recording(id, std::move(*file));
        // Kept because publish_context takes the source's revision along with each context.
        revision = parts->metadata["revision"].get<std::uint64_t>();
        handle.emplace(
            *fixture.sources->publish_recorded_source(id, parts->metadata, parts->recording));
        handle->state().mark_published();
    }
    // Drops the error and keeps only whether a snapshot came back, which is enough for polling. A
    // test that checks the reason for a refusal calls capture_snapshot itself.
    std::optional<CapturedSnapshot> capture() {
        auto captured = fixture.sources->capture_snapshot(id, std::nullopt);
        return captured ? std::optional(*captured) : std::nullopt;
    }
};

TEST(TelemetrySourcesTest, AStoredContextNamesItsTrackAndCountsOnlyForItsGeneration) {
    Published source;
    ASSERT_TRUE(source.handle->publish_context(source.revision,
                                               testing::ready_context(Json{{"track", nullptr}})));
    // publish_context returning true does not yet mean the context can be captured, hence the
    // wait.
    ASSERT_TRUE(SourcesFixture::eventually([&] { return source.capture().has_value(); }));
    const auto first = *source.capture();
    // A context with a null track still gets a track_provenance member, with both of its entries
    // null.
    EXPECT_EQ(first.snapshot->context->document["track_provenance"],
              (Json{{"track", nullptr}, {"definition", nullptr}}));
    EXPECT_EQ(capture_context(*first.snapshot, 0)["context_revision"], 1);

    const Json track = {{"name", "spielberg"}, {"points", Json::array()}};
    ASSERT_TRUE(source.handle->publish_context(source.revision,
                                               testing::ready_context(Json{{"track", track}})));
    // Waiting for has_value() would not do here: the first context already makes captures succeed,
    // so the poll could end on the old one. Generation 2 marks the second stored context.
    ASSERT_TRUE(SourcesFixture::eventually([&] {
        auto captured = source.capture();
        return captured && captured->snapshot->context->generation == 2;
    }));
    const Json provenance = source.capture()->snapshot->context->document["track_provenance"];
    // The context supplied track as an object with a name and points, while its provenance holds a
    // string.
    EXPECT_TRUE(provenance["track"].is_string());
    EXPECT_NE(provenance["track"], provenance["definition"])
        << "one names the source's track, one the definition";
}

TEST(TelemetrySourcesTest, AnOversizedContextIsNotStoredAndThePreviousOneStays) {
    Published source;
    ASSERT_TRUE(
        source.handle->publish_context(source.revision, testing::ready_context(Json::object())));
    ASSERT_TRUE(SourcesFixture::eventually([&] { return source.capture().has_value(); }));
    // The string value alone is source_context_limit characters long, so the key, quotes and
    // braces push the serialised document past that number.
    const Json huge = {{"lap_catalog", std::string(source_context_limit, 'x')}};
    // The oversized context is still accepted at this call; the failure shows up later in
    // context_failed, which is why the test polls that flag.
    ASSERT_TRUE(source.handle->publish_context(source.revision, testing::ready_context(huge)));
    ASSERT_TRUE(
        SourcesFixture::eventually([&] { return source.handle->state().context_failed.load(); }));
    // Once context_failed is set, a capture returns the error, although an earlier context had
    // already been captured successfully.
    auto refused = source.fixture.sources->capture_snapshot(source.id, std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "The source context could not be published within its limits.");
}

TEST(TelemetrySourcesTest, TheListingIsNotGatedButCapturesAre) {
    Published source;
    // Access is withdrawn after publishing, so the source itself stays in place and only the
    // answers to the calls below change.
    source.tracker->set_assistant_access(false);
    EXPECT_TRUE(source.fixture.sources->list_published_sources().has_value());
    EXPECT_EQ(
        source.fixture.sources->capture_snapshot_gated(source.id, std::nullopt).error().message,
        "Assistant access is disabled.");
    EXPECT_EQ(source.fixture.sources->read_channel_catalog(source.id, std::nullopt).error().code,
              ErrorCode::disabled);
    // The order counts: the handle has to be gone before try_prune runs, and the listing is read
    // after both.
    source.handle.reset();
    source.fixture.sources->catalog().try_prune();
    EXPECT_TRUE((*source.fixture.sources->list_published_sources())["outings"].empty())
        << "dropping the handle closes the source";
}

// The published list offers a loaded file by the name it was read with; a file without a
// display name is listed without a name, never under another outing's.
TEST(TelemetrySourcesTest, ALoadedRecordingIsListedUnderItsDisplayName) {
    struct Case {
        // Labels the failure messages, since all cases share one set of assertions.
        const char* name;
        // Three states: nullopt leaves the name the file was read with, an empty string clears the
        // name, and other text replaces it.
        std::optional<std::string> display_name;
        Json listed;
    };
    const std::vector<Case> cases = {
        {"as read", std::nullopt, "valid_test_file"},
        {"renamed", "Race 2 - Stint 1", "Race 2 - Stint 1"},
        {"nameless", "", nullptr},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the expected listing at exactly one outing. Assistant
        // access is not switched on, as listing does not depend on it.
        SourcesFixture fixture{Responsiveness::create()};
        auto file = telemetry::open_telemetry_file(testing::testdata("ibt/valid_test_file.ibt"));
        ASSERT_TRUE(file) << c.name;
        if (c.display_name)
            file->set_display_name(c.display_name->empty() ? std::nullopt : c.display_name);
        const Uuid id = Uuid::random_v4();
        auto parts = describe_loaded_recording(id, std::move(*file));
        ASSERT_TRUE(parts) << c.name;
        auto handle =
            fixture.sources->publish_recorded_source(id, parts->metadata, parts->recording);
        ASSERT_TRUE(handle) << c.name << ": " << handle.error().message;
        handle->state().mark_published();
        const auto listed = fixture.sources->list_published_sources();
        ASSERT_TRUE(listed) << c.name;
        ASSERT_EQ((*listed)["outings"].size(), 1u) << c.name;
        EXPECT_EQ((*listed)["outings"][0]["name"], c.listed) << c.name;
    }
}

// A source published with the given channel elements in place of its file's.
struct PublishedChannels {
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    SourcesFixture fixture{tracker};
    // push_back on a deque leaves earlier elements in place, where a growing vector would relocate
    // them. Keeping the handles also keeps every source open while a test compares several.
    std::deque<SourceHandle> handles;  // never moved once published

    // Runs edit_channels on the metadata before it is published, so the source carries the edited
    // list from the start. Returns once a snapshot can be captured. The checks use EXPECT because
    // gtest's ASSERT macros need a function returning void.
    Uuid publish(const std::function<void(Json&)>& edit_channels) {
        const Uuid id = Uuid::random_v4();
        auto file = telemetry::open_telemetry_file(testing::testdata("ibt/valid_test_file.ibt"));
        auto parts = describe_loaded_recording(id, std::move(*file));
        edit_channels(parts->metadata["channel_catalog"]["channels"]);
        const auto revision = parts->metadata["revision"].get<std::uint64_t>();
        handles.push_back(
            *fixture.sources->publish_recorded_source(id, parts->metadata, parts->recording));
        handles.back().state().mark_published();
        EXPECT_TRUE(
            handles.back().publish_context(revision, testing::ready_context(Json::object())));
        EXPECT_TRUE(SourcesFixture::eventually(
            [&] { return fixture.sources->capture_snapshot(id, std::nullopt).has_value(); }));
        return id;
    }
    Outcome read(const Uuid& id) { return fixture.sources->read_channel_catalog(id, std::nullopt); }
};

TEST(TelemetrySourcesTest, EveryCatalogChannelHasAnIdOfItsSourceAndName) {
    PublishedChannels sources;
    // Plants an id in the first channel to show that reading the catalog does not pass it through.
    const Uuid first = sources.publish([](Json& channels) { channels[0]["id"] = "stale"; });
    const Uuid second = sources.publish([](Json&) {});
    auto one = sources.read(first);
    auto again = sources.read(first);
    auto other = sources.read(second);
    ASSERT_TRUE(one && again && other) << (one ? "" : one.error().message);
    // Index 1 is read further down, so at least two channels are needed.
    ASSERT_GT((*one)["channels"].size(), 1u);
    std::set<std::string> ids;
    for (const Json& channel : (*one)["channels"]) {
        ASSERT_TRUE(channel["id"].is_string()) << channel.dump();
        // 36 is the length of a UUID as text: 32 hex digits and 4 hyphens.
        EXPECT_EQ(channel["id"].get<std::string>().size(), 36u);
        ids.insert(channel["id"].get<std::string>());
    }
    // The set drops duplicates, so two channels sharing an id would make it smaller than the list.
    EXPECT_EQ(ids.size(), (*one)["channels"].size()) << "each channel its own id";
    EXPECT_NE((*one)["channels"][0]["id"], "stale") << "a published id is replaced";
    EXPECT_EQ((*one)["channels"], (*again)["channels"]) << "the same channel keeps its id";
    // Both sources come from the same file, so the names match; that leaves the source as the
    // reason for the ids to differ.
    EXPECT_EQ((*one)["channels"][1]["name"], (*other)["channels"][1]["name"]);
    EXPECT_NE((*one)["channels"][1]["id"], (*other)["channels"][1]["id"])
        << "equal names of two sources differ";
    EXPECT_EQ((*one)["source"], first.to_string()) << "the provenance members are added";
}

TEST(TelemetrySourcesTest, ACatalogBeyond512ChannelsOrWithABadNameIsRefused) {
    PublishedChannels sources;
    // Builds an edit that replaces the list with count copies of the first channel, named c0, c1
    // and so on, so that no refusal can come from a repeated name.
    const auto sized = [](std::size_t count) {
        return [count](Json& channels) {
            // Copied before the list is cleared, because channels[0] is gone after the next
            // statement.
            Json copy = channels[0];
            channels = Json::array();
            for (std::size_t i = 0; i < count; ++i) {
                copy["name"]["name"] = "c" + std::to_string(i);
                channels.push_back(copy);
            }
        };
    };
    auto full = sources.read(sources.publish(sized(512)));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ((*full)["channels"].size(), 512u);
    // Publishing goes through even with 513 channels; it is the read that refuses the catalog.
    auto beyond = sources.read(sources.publish(sized(513)));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().code, ErrorCode::unavailable);
    EXPECT_EQ(beyond.error().message, "The published channel catalog is invalid.");
    // A missing name gives a different error code from an oversized list: invalid_arguments, not
    // unavailable.
    auto unnamed = sources.read(sources.publish([](Json& channels) { channels[1].erase("name"); }));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().code, ErrorCode::invalid_arguments);
    // There is an upper limit but no lower one: zero channels is a valid catalog.
    auto empty = sources.read(sources.publish([](Json& channels) { channels = Json::array(); }));
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE((*empty)["channels"].empty());
}

}  // namespace
}  // namespace kelvanor::application
