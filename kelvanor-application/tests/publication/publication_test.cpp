/*
 * Follows named documents from the update queue into published snapshots and on to the answers of
 * the state feature. Pushed updates wait until the run() coroutine takes them on the io_context,
 * so a test sees nothing new before that context has run. Updates that are waiting together become
 * one revision; it replaces the current snapshot, and a limited number of earlier ones stay
 * available by id. StateFeature reads from the same Publication, and it refuses while the
 * Responsiveness tracker has assistant access turned off.
 */
#include "kelvanor-application/publication/publication.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "kelvanor-application/state/state_feature.hpp"
#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

// Drains everything queued so far through the publication task.
void drain(asio::io_context& io, const std::shared_ptr<Publication>& publication) {
    asio::co_spawn(io, publication->run(), asio::detached);
    // An io_context that has run out of work stays stopped, and run_for would then return at once
    // without applying anything.
    io.restart();
    // Bounded in time, because run() can go on waiting for further updates after the queue is
    // empty.
    io.run_for(20ms);
}

// A snapshot exists from the start, with revision 0 and an id of its own, so readers need no
// special case before the first publication.
TEST(PublicationTest, StartsPendingWithEmptyMaps) {
    auto publication = Publication::create();
    const auto state = publication->load_current();
    EXPECT_EQ(state->current->revision, 0u);
    EXPECT_TRUE(state->current->documents.empty());
    EXPECT_FALSE(state->current->snapshot_id.is_nil());
    EXPECT_TRUE(state->retained.empty());
}

TEST(PublicationTest, QueuedUpdatesBecomeOneRevisionAndLaterOnesWin) {
    asio::io_context io;
    auto publication = Publication::create();
    // Fills the queue to its 128 places before anything is drained. Odd numbers go to "a" and even
    // ones to "b", so the last values are 127 and 126.
    for (int i = 0; i < 128; ++i) {
        auto update = PublicationUpdate::publish(i % 2 ? "a" : "b", Json(i));
        ASSERT_EQ(publication->updates().try_push(update), PushResult::pushed);
    }
    // The 129th update is turned away with a result and does not push out an earlier one.
    auto overflow = PublicationUpdate::publish("c", Json(1));
    EXPECT_EQ(publication->updates().try_push(overflow), PushResult::full);
    drain(io, publication);
    const auto snapshot = publication->load_current()->current;
    // All 128 updates were waiting at once, so they count as a single revision.
    EXPECT_EQ(snapshot->revision, 1u);
    EXPECT_EQ(snapshot->document("a"), Json(127));
    EXPECT_EQ(snapshot->document("b"), Json(126));
    // A name that was never published gives null instead of an error.
    EXPECT_TRUE(snapshot->document("missing").is_null());
    // The size is that of the compact text, and 127 takes three characters.
    EXPECT_EQ(snapshot->freshness.at("a").json_bytes, 3u);
}

// A document's size is counted up to the 8 MiB limit: one exactly at it fits
// with its length, one byte more does not, and neither is left unpublished.
TEST(PublicationTest, DocumentsAreMeasuredUpToTheLimit) {
    for (const std::uint64_t size : {document_size_limit, document_size_limit + 1}) {
        // The update is applied straight to a local snapshot, so neither the queue nor the task
        // takes part.
        PublishedSnapshot next;
        // A JSON string is its characters and two quotes.
        apply_update(next, PublicationUpdate::publish(
                               "doc", Json(std::string(static_cast<std::size_t>(size) - 2, 'x'))));
        const FreshnessEntry& entry = next.freshness.at("doc");
        EXPECT_EQ(entry.json_fits, size == document_size_limit) << size;
        // Past the limit the length is reported as 0, so json_fits has to be read along with it.
        EXPECT_EQ(entry.json_bytes, size == document_size_limit ? size : 0u) << size;
        EXPECT_TRUE(next.documents.contains("doc")) << size;
    }
}

// A payload belongs to the update that brought it. Keeping the old one beside a newer plain
// document would pair values from two different updates.
TEST(PublicationTest, PlainPublishDropsAnEarlierPayload) {
    asio::io_context io;
    auto publication = Publication::create();
    auto with = PublicationUpdate::publish_captured("tracks", CaptureStamp::now(), Json(1),
                                                    Payload::of(std::make_shared<const int>(7)));
    publication->updates().try_push(with);
    drain(io, publication);
    EXPECT_EQ(*publication->load_current()->current->payloads.at("tracks").as<int>(), 7);
    // Asking for a type other than the stored one gives a null pointer, so callers have to test
    // the result.
    EXPECT_EQ(publication->load_current()->current->payloads.at("tracks").as<double>(), nullptr);
    auto plain = PublicationUpdate::publish("tracks", Json(2));
    publication->updates().try_push(plain);
    drain(io, publication);
    EXPECT_FALSE(publication->load_current()->current->payloads.contains("tracks"));
}

// Each kind sets or removes the payload as it says; a publish with payload
// is stamped when the task applies it, like a plain publish.
TEST(PublicationTest, EachUpdateKindSetsOrRemovesThePayload) {
    asio::io_context io;
    auto publication = Publication::create();
    // Reads the payload from the current snapshot afresh on each call, with nullopt standing for
    // no payload under that name.
    const auto payload_of = [&]() -> std::optional<int> {
        const auto& payloads = publication->load_current()->current->payloads;
        const auto found = payloads.find("tracks");
        if (found == payloads.end())
            return std::nullopt;
        return *found->second.as<int>();
    };
    // A failed ASSERT inside a lambda leaves only the lambda, so the test itself would go on to
    // its next check.
    const auto send = [&](PublicationUpdate update) {
        ASSERT_EQ(publication->updates().try_push(update), PushResult::pushed);
        drain(io, publication);
    };
    // Taken before the send as a lower bound for the stamp, which is set when the task applies the
    // update.
    const auto sent_before = std::chrono::steady_clock::now();
    send(PublicationUpdate::publish_with_payload("tracks", Json(1),
                                                 Payload::of(std::make_shared<const int>(7))));
    EXPECT_EQ(payload_of(), 7);
    const FreshnessEntry& entry = publication->load_current()->current->freshness.at("tracks");
    EXPECT_GE(entry.captured_at, sent_before);
    // With the stamp made at the moment of applying, no time lies between capture and publication.
    EXPECT_EQ(entry.publication_delay_ms, 0u);

    send(PublicationUpdate::publish("tracks", Json(2)));
    EXPECT_EQ(payload_of(), std::nullopt);

    send(PublicationUpdate::publish_captured("tracks", CaptureStamp::now(), Json(3),
                                             Payload::of(std::make_shared<const int>(8))));
    EXPECT_EQ(payload_of(), 8);
    // A captured publish without a payload removes the earlier one just as a plain publish does.
    send(PublicationUpdate::publish_captured("tracks", CaptureStamp::now(), Json(4), std::nullopt));
    EXPECT_EQ(payload_of(), std::nullopt);
}

TEST(PublicationTest, OlderSnapshotsResolveOnlyWhenAllowedAndRetained) {
    asio::io_context io;
    auto publication = Publication::create();
    std::vector<Uuid> ids;
    for (int i = 0; i < 9; ++i) {
        // The id is noted before each publish, so ids[i] names the snapshot of revision i and the
        // current one at the end is revision 9.
        ids.push_back(publication->load_current()->current->snapshot_id);
        auto update = PublicationUpdate::publish("x", Json(i));
        publication->updates().try_push(update);
        drain(io, publication);
    }
    const auto state = publication->load_current();
    // Of the nine earlier snapshots seven are kept, ids[2] to ids[8].
    EXPECT_EQ(state->retained.size(), 7u);
    EXPECT_EQ(snapshot_for(*state, state->current->snapshot_id, false).value(), state->current);
    // Even the newest earlier snapshot is a conflict unless the caller has allowed older ones.
    EXPECT_EQ(snapshot_for(*state, ids[8], false).error().code, ErrorCode::conflict);
    EXPECT_TRUE(snapshot_for(*state, ids[8], true).has_value());
    EXPECT_TRUE(snapshot_for(*state, ids[2], true).has_value());
    // The eighth- and ninth-newest earlier revisions are gone.
    EXPECT_EQ(snapshot_for(*state, ids[1], true).error().message,
              "Snapshot expired or is unknown. Request current state.");
}

TEST(PublicationTest, WaitForChangeWakesOnPublicationAndRefusesLongWaits) {
    asio::io_context io;
    auto publication = Publication::create();
    // One run() serves the whole test here, where drain() would start one for each step.
    asio::co_spawn(io, publication->run(), asio::detached);
    // The result has three outcomes: an error when the wait is refused, an empty optional when the
    // time runs out, and a snapshot when something newer was published.
    auto waiter = [&]() -> Task<std::expected<std::optional<SnapshotRef>, ApplicationError>> {
        co_return co_await publication->wait_for_change(0, 10'000ms);
    };
    auto publisher = [&]() -> Task<void> {
        // The short pause lets the waiter begin first, so the test covers being woken and not
        // merely finding a newer revision.
        co_await sleep_for(10ms);
        co_await publication->updates().push(PublicationUpdate::publish("x", Json(1)));
    };
    // Spawned before run_task, since both coroutines have to be on the context while the waiter is
    // being run.
    asio::co_spawn(io, publisher(), asio::detached);
    auto woken = run_task(io, waiter());
    ASSERT_TRUE(woken.has_value() && woken->has_value());
    EXPECT_EQ((**woken)->revision, 1u);

    // One millisecond over the limit is refused, while the wait of exactly 10'000 ms above was
    // accepted.
    auto refused = run_task(io, publication->wait_for_change(0, 10'001ms));
    EXPECT_EQ(refused.error().message, "Change waits are limited to 10 seconds.");
    // Revision 5 is ahead of the current 1, so there is nothing newer to return, and a wait of 0
    // ms ends as a success without a snapshot.
    auto timed_out = run_task(io, publication->wait_for_change(5, 0ms));
    ASSERT_TRUE(timed_out.has_value());
    EXPECT_FALSE(timed_out->has_value());
    publication->close_updates();
}

// Sets up a publication, a tracker and the state feature that reads them. The feature is built
// from the other two, so they must be declared before it.
class StateFeatureTest : public ::testing::Test {
  protected:
    // Pushes and drains in one step, so the document can be read as soon as this returns.
    void publish(const std::string& name, Json document) {
        auto update = PublicationUpdate::publish(name, std::move(document));
        publication->updates().try_push(update);
        drain(io, publication);
    }
    Outcome inspect(Json arguments) { return state.read(Json(), std::move(arguments)); }

    asio::io_context io;
    std::shared_ptr<Publication> publication = Publication::create();
    // Access is switched on here because reads are refused as disabled without it.
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    StateFeature state{publication, tracker};
};

TEST_F(StateFeatureTest, PendingBeforeTheFirstPublication) {
    auto envelope = inspect(Json::object());
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ((*envelope)["revision"], 0);
    EXPECT_EQ((*envelope)["state"], "pending");
    EXPECT_TRUE((*envelope)["data"].empty());
    // Collected into a list so that the comparison covers the order of the keys as well as their
    // names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : envelope->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"snapshot_id", "revision", "published_at_unix_ms",
                                              "age_ms", "is_latest", "latest_revision", "source",
                                              "state", "feature_freshness", "data"}));
}

TEST_F(StateFeatureTest, FeatureSelectionLimitsAndMissingDocuments) {
    publish("tracks", Json{{"t", 1}});
    // A name given twice is answered once.
    auto selected = inspect(Json{{"features", {"tracks", "tracks"}}});
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ((*selected)["data"].size(), 1u);
    EXPECT_EQ((*selected)["feature_freshness"]["tracks"].size(), 4u);
    // An empty list selects nothing, which differs from leaving the key out: that asks for every
    // document.
    EXPECT_TRUE((*inspect(Json{{"features", Json::array()}}))["data"].empty());

    Json sixty_four = Json::array();
    for (int i = 0; i < 64; ++i) {
        sixty_four.push_back("tracks");
    }
    // The limit counts the names as listed, not the distinct ones: 64 copies of one name pass and
    // a 65th is refused.
    EXPECT_TRUE(inspect(Json{{"features", sixty_four}}).has_value());
    sixty_four.push_back("tracks");
    EXPECT_EQ(inspect(Json{{"features", sixty_four}}).error().message,
              "Request at most 64 feature contexts.");
    EXPECT_EQ(inspect(Json{{"features", {"laps"}}}).error().message,
              "Feature laps has no state in this snapshot.");
    EXPECT_EQ(inspect(Json{{"after", 1}}).error().code, ErrorCode::invalid_arguments);
    // A null id is treated as if no snapshot had been asked for.
    EXPECT_TRUE(inspect(Json{{"snapshot_id", nullptr}}).has_value());
}

TEST_F(StateFeatureTest, OlderSnapshotNeedsAllowOlder) {
    publish("tracks", Json(1));
    const std::string first = (*inspect(Json::object()))["snapshot_id"];
    // Naming the current snapshot needs no permission; the same id becomes a conflict once a
    // second publish has replaced it.
    EXPECT_TRUE(inspect(Json{{"snapshot_id", first}}).has_value());
    publish("tracks", Json(2));
    EXPECT_EQ(inspect(Json{{"snapshot_id", first}}).error().code, ErrorCode::conflict);
    auto older = inspect(Json{{"snapshot_id", first}, {"allow_older", true}});
    ASSERT_TRUE(older.has_value());
    EXPECT_FALSE((*older)["is_latest"].get<bool>());
    // An answer from an older snapshot still tells the caller the newest revision, here 2, so it
    // can see how far behind it is.
    EXPECT_EQ((*older)["latest_revision"], 2);
}

TEST_F(StateFeatureTest, OversizedDocumentsAndDisabledAccessAreRefused) {
    // With its quotes the document takes 8,388,602 bytes, 6 under the 8 MiB document limit, so it
    // is the response as a whole that is refused.
    publish("big", Json(std::string(8'388'600, 'x')));
    EXPECT_EQ(inspect(Json::object()).error().message,
              "This metadata response exceeds its size limit. Select fewer features.");
    // The large document does no harm to a request that does not select it.
    EXPECT_TRUE(inspect(Json{{"features", Json::array()}}).has_value());
    tracker->set_assistant_access(false);
    EXPECT_EQ(inspect(Json::object()).error().code, ErrorCode::disabled);
}

TEST_F(StateFeatureTest, WaitReturnsUnchangedAfterItsTimeout) {
    asio::co_spawn(io, publication->run(), asio::detached);
    // The current revision is 0 and the caller already has 0, so a wait of 0 ms ends as unchanged,
    // with a hint of when to ask again.
    auto waited = run_task(
        io, state.run_background("wait_for_change", Json{{"after_revision", 0}, {"timeout_ms", 0}},
                                 Uuid(), nullptr));
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(*waited, (Json{{"status", "unchanged"}, {"revision", 0}, {"retry_after_ms", 500}}));
    // Inspect is answered by read() and is not an operation of the background path.
    auto wrong = run_task(io, state.run_background("inspect", Json::object(), Uuid(), nullptr));
    EXPECT_EQ(wrong.error().message, "Unknown state operation.");
    auto too_long =
        run_task(io, state.run_background("wait_for_change",
                                          Json{{"after_revision", 0}, {"timeout_ms", 10'001}},
                                          Uuid(), nullptr));
    EXPECT_EQ(too_long.error().message, "Change waits are limited to 10 seconds.");
    // The revision to compare with has no default, so leaving it out is an error.
    auto missing =
        run_task(io, state.run_background("wait_for_change", Json::object(), Uuid(), nullptr));
    EXPECT_EQ(missing.error().message, "missing field `after_revision`");
    publication->close_updates();
}

}  // namespace
}  // namespace kelvanor::application
