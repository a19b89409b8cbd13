// windows.inspect answers from the published catalog and waits while a newer catalog is not yet
// published, unless the caller takes an older one.

#include "kelvanor-application/capture/windows_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// Without a document the snapshot still carries a freshness entry for the windows, so the pending
// answer must come from the missing document and not from missing freshness.
SnapshotRef snapshot_with(std::optional<Json> windows) {
    auto snapshot = std::make_shared<PublishedSnapshot>();
    snapshot->snapshot_id = Uuid::random_v4();
    if (windows)
        snapshot->documents["windows"] = std::make_shared<const Json>(*windows);
    // The delay is the difference of the two wall-clock times, 105 - 100 = 5 ms, and is read back
    // from the answer below.
    snapshot->freshness["windows"] = FreshnessEntry{.json_fits = true,
                                                    .captured_at_unix_ms = 100,
                                                    .captured_at = std::chrono::steady_clock::now(),
                                                    .published_at_unix_ms = 105,
                                                    .publication_delay_ms = 5};
    return snapshot;
}

TEST(WindowsFeature, InspectWaitsForThePublicationAndForTheLatestUnlessOlderIsAllowed) {
    // The feature shares this counter, so storing a new value changes the live revision it sees
    // without building it again for each case.
    auto revision = std::make_shared<std::atomic<std::uint64_t>>(3);
    WindowsFeature feature(revision);
    const Json published = {{"revision", 3}, {"windows", Json::array()}};
    struct Case {
        const char* name;
        std::optional<Json> document;
        std::uint64_t live;
        Json arguments;
        std::string refusal;
    };
    // The document stays at revision 3 while the live value moves. With live 4 the call is refused
    // by default, but allow_older turns the same state into an answer.
    const std::vector<Case> cases = {
        {"nothing published", std::nullopt, 3, Json::object(), "Window publication is pending."},
        {"newer catalog", published, 4, Json::object(),
         "Newer window metadata awaits publication."},
        {"older allowed", published, 4, {{"allow_older", true}}, ""},
        {"latest", published, 3, Json::object(), ""},
        {"unknown argument", published, 3, {{"all", true}}, "unknown field"},
    };
    for (const Case& c : cases) {
        revision->store(c.live);
        const SnapshotRef snapshot = snapshot_with(c.document);
        const auto outcome =
            feature.read_published("inspect", snapshot->document("windows"), snapshot, c.arguments);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(outcome) << c.name;
            // Compares by substring, so a case may give only the telling part of a message, such
            // as "unknown field".
            EXPECT_NE(outcome.error().message.find(c.refusal), std::string::npos)
                << c.name << ": " << outcome.error().message;
            continue;
        }
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().message;
        EXPECT_EQ((*outcome)["revision"], 3) << c.name;
        // An older answer is labelled as such: with live 4 it carries revision 3, latest_revision
        // 4 and is_latest false.
        EXPECT_EQ((*outcome)["latest_revision"], c.live) << c.name;
        EXPECT_EQ((*outcome)["is_latest"], c.live == 3) << c.name;
        EXPECT_EQ((*outcome)["snapshot_id"], snapshot->snapshot_id.to_string());
        EXPECT_EQ((*outcome)["freshness"]["publication_delay_ms"], 5);
        EXPECT_EQ((*outcome)["state"], published);
    }
    const FeatureDescriptor descriptor = feature.descriptor();
    EXPECT_EQ(descriptor.id, "windows");
    // The published schema must agree with the reader, which refuses the unknown argument "all"
    // above.
    EXPECT_EQ(descriptor.operations.at(0).input_schema["additionalProperties"], false);
}

}  // namespace
}  // namespace kelvanor::application
