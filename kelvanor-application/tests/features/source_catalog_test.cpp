/*
 * Checks when the source catalog shows a telemetry source, serves snapshots of it and forgets
 * both. A recorded source becomes capturable in three steps: it is published, its state is marked
 * published, and a context is stored whose generation is current and whose revision is not ahead
 * of the input. The table tests disturb that sequence in one way per row and compare the error
 * code and text, and one does the same for live sources held at an exact boundary. The other tests
 * move a hand-driven clock, or the number of sources and snapshots, up to the catalog's limits.
 */
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Opens the test data file again on each call. A file that does not open raises an exception, so
// the test stops with a named cause instead of reading an empty result.
std::shared_ptr<const CompletedRecording> small_recording(const Uuid& id) {
    auto file = telemetry::open_telemetry_file(testing::testdata("ibt/valid_test_file.ibt"));
    if (!file) {
        throw std::runtime_error("valid_test_file.ibt does not open");
    }
    return describe_loaded_recording(id, std::move(*file))->recording;
}

// Tests call this repeatedly with the same number to mean the same source, so the result has to
// depend on that number alone. It sets byte 15 and leaves the others at Uuid's default.
Uuid id_of(std::uint8_t last) {
    Uuid id;
    id.bytes[15] = last;
    return id;
}

// A catalog on a clock the test moves.
struct CatalogFixture {
    // Adding to this ages snapshots and sources without sleeping, because the catalog's clock
    // reads it through the fixture's address. A fixture therefore has to stay where it was built.
    // It is declared ahead of catalog so that it holds a value whenever the lambda runs.
    Clock::time_point now = Clock::now();
    SourceCatalog catalog{[this] { return now; }};
    // One recording serves all publications made through a fixture. It was described under
    // id_of(1), yet tests publish it under other ids too.
    std::shared_ptr<const CompletedRecording> recording = small_recording(id_of(1));

    // Revision 7 in the default metadata is the number publish_ready repeats in its context. The
    // returned state is not yet marked published, so capture answers not_found for it.
    std::shared_ptr<SourceState> publish(const Uuid& id, Json metadata = Json{{"revision", 7}}) {
        auto state = catalog.publish({id, std::move(metadata), recording}, std::nullopt);
        // GoogleTest evaluates the streamed operands when a check fails, so error() is not reached
        // while state holds a value.
        EXPECT_TRUE(state.has_value()) << state.error().message;
        return *state;
    }
    // The context is stored for generation 0, that of a fresh state, and revision 7, that of the
    // input. A context of an older generation or one ahead of the input would make capture answer
    // busy.
    std::shared_ptr<SourceState> publish_ready(const Uuid& id) {
        auto state = publish(id);
        state->mark_published();
        EXPECT_TRUE(catalog.store_context(id, state, PublishedContext{Json::object(), 0, 7}));
        return state;
    }
};

// The first row proves the order by setting two failures at once and expecting the replacement's
// message. The second and third rows store no context either, yet expect their own messages, so
// those checks come before the one for a missing context.
TEST(SourceCatalogTest, CaptureRefusesWhatIsNotCoherentYetInTheDocumentedOrder) {
    struct Case {
        const char* name;
        // Returns void because some rows use ASSERT_TRUE, which on failure returns from the
        // function it stands in. A failed assertion there ends the setup, not the loop over the
        // rows.
        std::function<void(SourceState&, SourceCatalog&, const Uuid&)> setup;
        ErrorCode code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"replacement failed before anything else",
         [](SourceState& s, SourceCatalog&, const Uuid&) {
             s.mark_replacement_failed();
             s.context_failed.store(true);
         },
         ErrorCode::unavailable,
         "The replacement source could not be published. Reload the source to retry."},
        {"configuration pending",
         [](SourceState& s, SourceCatalog&, const Uuid&) { s.mark_configuration_pending(); },
         ErrorCode::busy, "The source configuration is being published. Retry after two seconds."},
        {"context over its limits",
         [](SourceState& s, SourceCatalog&, const Uuid&) { s.context_failed.store(true); },
         ErrorCode::unavailable, "The source context could not be published within its limits."},
        {"no context yet", [](SourceState&, SourceCatalog&, const Uuid&) {}, ErrorCode::busy,
         "The source analysis context is still being published."},
        {"context of an older generation",
         [](SourceState& s, SourceCatalog& c, const Uuid& id) {
             // The context has to be stored while the state is still at generation 0. Moving the
             // state to 1 afterwards leaves a context that was accepted and then became outdated.
             auto shared = c.state_of(id);
             ASSERT_TRUE(c.store_context(id, shared, PublishedContext{Json::object(), 0, 7}));
             s.generation.store(1);
         },
         ErrorCode::busy, "The source analysis context is still being published."},
        {"context ahead of the input",
         [](SourceState&, SourceCatalog& c, const Uuid& id) {
             // Revision 8 is one past the 7 in the input's metadata, so storing the context
             // succeeds but capturing with it does not.
             ASSERT_TRUE(
                 c.store_context(id, c.state_of(id), PublishedContext{Json::object(), 0, 8}));
         },
         ErrorCode::busy, "The source input has not reached its published analysis context."},
    };
    for (const auto& c : cases) {
        // A new catalog for each row keeps flags and contexts from leaking into the next one,
        // which lets all rows share one id.
        CatalogFixture fixture;
        const Uuid id = id_of(1);
        auto state = fixture.publish(id);
        state->mark_published();
        c.setup(*state, fixture.catalog, id);
        auto captured = fixture.catalog.capture(id, std::nullopt);
        // Ends the test at a row that captures against expectation, since error() may not be read
        // from an expected that holds a value.
        ASSERT_FALSE(captured.has_value()) << c.name;
        EXPECT_EQ(captured.error().code, c.code) << c.name;
        EXPECT_EQ(captured.error().message, c.message) << c.name;
        if (c.code == ErrorCode::busy) {
            EXPECT_EQ(captured.error().retry_after_ms, 250u) << c.name;
        }
    }
}

TEST(SourceCatalogTest, SnapshotsAreReusedWithTheirAgeAndForgottenAfterThirtySeconds) {
    CatalogFixture fixture;
    fixture.publish_ready(id_of(1));
    fixture.publish_ready(id_of(2));
    auto first = fixture.catalog.capture(id_of(1), std::nullopt);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->reuse_age_ms, 0u);
    const Uuid snapshot = first->snapshot->snapshot_id;

    // The age counts from the capture, so 1500 ms of moved clock must come back as exactly 1500.
    fixture.now += 1500ms;
    auto reused = fixture.catalog.capture(id_of(1), snapshot);
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(reused->snapshot, first->snapshot);
    EXPECT_EQ(reused->reuse_age_ms, 1500u);

    // The snapshot is 1.5 s old and still alive, but it was taken from source 1. Asked for under
    // source 2 it is reported like an expired one, so a snapshot id counts only together with its
    // own source.
    auto elsewhere = fixture.catalog.capture(id_of(2), snapshot);
    ASSERT_FALSE(elsewhere.has_value());
    EXPECT_EQ(elsewhere.error().message, "The requested snapshot expired. Capture a new snapshot.");

    fixture.now += 28400ms;  // 29.9 s after capture
    EXPECT_TRUE(fixture.catalog.capture(id_of(1), snapshot).has_value());
    fixture.now += 100ms;  // 30 s: more than 29 whole seconds
    // The reuses at 1.5 s and 29.9 s do not renew the snapshot. It is gone 100 ms after the last
    // of them, so the limit runs from the capture.
    auto expired = fixture.catalog.capture(id_of(1), snapshot);
    ASSERT_FALSE(expired.has_value());
    EXPECT_EQ(expired.error().code, ErrorCode::unavailable);
}

// The clock moves 1 ms before each capture, so no two share a time and the earliest is
// unambiguous. First and last capture lie 16 ms apart, far below thirty seconds, so a missing
// snapshot here was evicted and did not expire.
TEST(SourceCatalogTest, TheSeventeenthCaptureEvictsTheEarliest) {
    CatalogFixture fixture;
    fixture.publish_ready(id_of(1));
    std::vector<Uuid> snapshots;
    for (int i = 0; i < 16; ++i) {
        fixture.now += 1ms;
        snapshots.push_back(fixture.catalog.capture(id_of(1), std::nullopt)->snapshot->snapshot_id);
    }
    fixture.now += 1ms;
    ASSERT_TRUE(fixture.catalog.capture(id_of(1), std::nullopt).has_value());
    EXPECT_FALSE(fixture.catalog.capture(id_of(1), snapshots.front()).has_value());
    // Starts at 1 because index 0 was evicted. Lookups that name a snapshot reuse it and take no
    // new one, so these fifteen do not push out one another.
    for (std::size_t i = 1; i < snapshots.size(); ++i) {
        EXPECT_TRUE(fixture.catalog.capture(id_of(1), snapshots[i]).has_value()) << i;
    }
}

// Until it is marked published, a source can be reached through state_of while capture and the
// published views leave it out.
TEST(SourceCatalogTest, UnpublishedSourcesAreInvisibleAndExpire) {
    CatalogFixture fixture;
    fixture.publish(id_of(1));
    EXPECT_EQ(fixture.catalog.capture(id_of(1), std::nullopt).error().code, ErrorCode::not_found);
    EXPECT_TRUE(fixture.catalog.published_views()->empty());
    fixture.now += 29900ms;
    EXPECT_NE(fixture.catalog.state_of(id_of(1)), nullptr);
    // 29.9 s plus 0.2 s makes 30.1 s since publication. The clock has to move before try_prune,
    // which would otherwise see a source of 29.9 s.
    fixture.now += 200ms;
    fixture.catalog.try_prune();
    EXPECT_EQ(fixture.catalog.state_of(id_of(1)), nullptr);
}

TEST(SourceCatalogTest, PublicationRefusesConflictsAndLimits) {
    CatalogFixture fixture;
    auto first = fixture.publish_ready(id_of(1));
    // Neither this publication nor the first carries a publication_generation, so the second does
    // not count as newer. The next attempt adds generation 2 and is accepted as a replacement.
    auto again =
        fixture.catalog.publish({id_of(1), Json{{"revision", 7}}, fixture.recording}, std::nullopt);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "A newer source publication already exists.");

    auto newer = fixture.catalog.publish(
        {id_of(1), Json{{"revision", 7}, {"publication_generation", 2}}, fixture.recording},
        std::nullopt);
    ASSERT_TRUE(newer.has_value());
    // The replacement is visible without another mark_published, while the state it replaced is
    // closed, which is how a holder of the old one can tell.
    EXPECT_TRUE((*newer)->published.load()) << "a replacement keeps the published flag";
    EXPECT_TRUE(first->closed.load());

    auto no_revision =
        fixture.catalog.publish({id_of(2), Json::object(), fixture.recording}, std::nullopt);
    ASSERT_FALSE(no_revision.has_value());
    EXPECT_EQ(no_revision.error().message, "The completed input needs its source revision.");

    // Source 1 is present through its replacement, so ids 2 to 16 add fifteen and make sixteen.
    // The replacement took no second place and the refused publication of id 2 took none, or the
    // loop would reach the limit early. Sources not marked published count as well.
    for (std::uint8_t i = 2; i <= 16; ++i) {
        fixture.publish(id_of(i));
    }
    auto seventeenth = fixture.catalog.publish(
        {id_of(17), Json{{"revision", 1}}, fixture.recording}, std::nullopt);
    ASSERT_FALSE(seventeenth.has_value());
    EXPECT_EQ(seventeenth.error().message, "The optional telemetry source limit has been reached.");
    EXPECT_EQ(seventeenth.error().retry_after_ms, 250u);
}

TEST(SourceCatalogTest, ThePublishedViewReportsStateLapMetadataAndNames) {
    struct Case {
        const char* name;
        Json metadata;
        Json context;
        std::function<void(SourceState&)> setup;
        const char* state;
        const char* lap_metadata;
        // The last row has a stream object without a name and expects null although the top level
        // says "top". The first row has no stream and does expect "top".
        Json name_member;
    };
    // The table sets this integer 1 against 1.0, which is numerically equal but stored as a float,
    // and against 2. Both of those must read analysis_required, so comparing the value alone would
    // not do.
    const Json lap_catalog_v1 = {{"lap_catalog", {{"version", 1}}}};
    const std::vector<Case> cases = {
        {"complete with a version-1 lap catalog",
         {{"revision", 7}, {"name", "top"}},
         lap_catalog_v1,
         [](SourceState&) {},
         "complete",
         "published",
         "top"},
        {"a float version does not count",
         {{"revision", 7}},
         {{"lap_catalog", {{"version", 1.0}}}},
         [](SourceState&) {},
         "complete",
         "analysis_required",
         nullptr},
        {"version 2 does not count",
         {{"revision", 7}},
         {{"lap_catalog", {{"version", 2}}}},
         [](SourceState&) {},
         "complete",
         "analysis_required",
         nullptr},
        {"pending wins over complete",
         {{"revision", 7}},
         lap_catalog_v1,
         [](SourceState& s) { s.mark_configuration_pending(); },
         "pending",
         "published",
         nullptr},
        {"a failed replacement is unavailable",
         {{"revision", 7}},
         lap_catalog_v1,
         [](SourceState& s) { s.mark_replacement_failed(); },
         "unavailable",
         "published",
         nullptr},
        {"names come from the stream only",
         {{"revision", 7}, {"name", "top"}, {"stream", {{"logical_session_id", "s"}}}},
         lap_catalog_v1,
         [](SourceState&) {},
         "complete",
         "published",
         nullptr},
    };
    for (const auto& c : cases) {
        CatalogFixture fixture;
        auto state = fixture.publish(id_of(1), c.metadata);
        state->mark_published();
        ASSERT_TRUE(
            fixture.catalog.store_context(id_of(1), state, PublishedContext{c.context, 0, 7}));
        // Runs after the context is stored, so the pending and failed rows change the state while
        // lap_metadata still reads published.
        c.setup(*state);
        // A const Json needs the key to exist for operator[], so rows with a null name expect a
        // member that holds null, not an absent one.
        const Json view = fixture.catalog.published_views()->front();
        EXPECT_EQ(view["state"], c.state) << c.name;
        EXPECT_EQ(view["lap_metadata"], c.lap_metadata) << c.name;
        EXPECT_EQ(view["name"], c.name_member) << c.name;
        EXPECT_EQ(view["origin"], "recorded") << c.name;
        EXPECT_EQ(view["native_revision"], 7) << c.name;
    }
}

// A live source is held for an exact-boundary capture only while it is attached and open and
// its context is current and no newer than the boundary's revision.
TEST(SourceCatalogTest, LiveSourcesAreHeldForExactBoundariesOnlyWhileCoherent) {
    struct Case {
        const char* name;
        std::function<void(SourceState&, SourceCatalog&, const Uuid&)> setup;
        std::uint64_t native_revision;
        // Empty means the hold is expected to succeed; message is then not compared.
        std::optional<ErrorCode> code;
        const char* message;
    };
    // Makes a setup step that stores a context of the given revision for generation 0. The
    // revision is captured by value because the returned lambda outlives this call.
    const auto store = [](std::uint64_t revision) {
        return [revision](SourceState&, SourceCatalog& c, const Uuid& id) {
            ASSERT_TRUE(
                c.store_context(id, c.state_of(id), PublishedContext{Json::object(), 0, revision}));
        };
    };
    // The boundary is revision 5 in all rows. Contexts of revision 4 and 5 are held, and 6 is a
    // conflict.
    const std::vector<Case> cases = {
        {"context current and older", store(4), 5, std::nullopt, ""},
        {"context of the boundary's own revision", store(5), 5, std::nullopt, ""},
        {"no context yet", [](SourceState&, SourceCatalog&, const Uuid&) {}, 5, ErrorCode::busy,
         "The live context is being published."},
        {"context of an older generation",
         [&](SourceState& s, SourceCatalog& c, const Uuid& id) {
             store(4)(s, c, id);
             // Revision 4 would suit boundary 5, so the outdated generation is the sole reason for
             // the refusal.
             s.generation.store(1);
         },
         5, ErrorCode::busy, "The live context is being published."},
        {"context after the boundary", store(6), 5, ErrorCode::conflict,
         "The live analysis context changed after this boundary."},
        {"closed",
         [&](SourceState& s, SourceCatalog& c, const Uuid& id) {
             store(4)(s, c, id);
             // Closing comes after a context that would be held, so the refusal is due to the
             // closing alone.
             s.close();
         },
         5, ErrorCode::not_found, "The live source is no longer attached."},
    };
    for (const auto& c : cases) {
        CatalogFixture fixture;
        const Uuid id = id_of(3);
        LiveSealedInput live = create_live(id, std::make_shared<TransferBudget>());
        // A live source is published with a reader and no recording. Its empty metadata is
        // accepted, whereas a completed input without a revision is refused.
        auto state = fixture.catalog.publish({id, Json::object(), nullptr}, live.reader);
        ASSERT_TRUE(state.has_value()) << c.name << ": " << state.error().message;
        (*state)->mark_published();
        c.setup(**state, fixture.catalog, id);
        auto held = fixture.catalog.hold_live_source(id, c.native_revision);
        if (!c.code) {
            EXPECT_TRUE(held.has_value()) << c.name << ": " << held.error().message;
            continue;
        }
        ASSERT_FALSE(held.has_value()) << c.name;
        EXPECT_EQ(held.error().code, *c.code) << c.name;
        EXPECT_EQ(held.error().message, c.message) << c.name;
    }

    // Neither an unknown id, one not yet attached, nor a recording is held.
    CatalogFixture fixture;
    EXPECT_EQ(fixture.catalog.hold_live_source(id_of(9), 1).error().message,
              "The live source is no longer attached.");
    LiveSealedInput live = create_live(id_of(4), std::make_shared<TransferBudget>());
    ASSERT_TRUE(fixture.catalog.publish({id_of(4), Json::object(), nullptr}, live.reader));
    // This source has no context either, yet the answer is not_found and not busy: whether it is
    // published is decided before its context is looked at.
    EXPECT_EQ(fixture.catalog.hold_live_source(id_of(4), 1).error().code, ErrorCode::not_found);
    fixture.publish_ready(id_of(1));
    // The recording is ready and the boundary is its own revision 7, so it is refused for its kind
    // and not for its state.
    const auto recorded = fixture.catalog.hold_live_source(id_of(1), 7);
    ASSERT_FALSE(recorded.has_value());
    EXPECT_EQ(recorded.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(recorded.error().message, "Exact native boundaries apply to live sources.");
}

}  // namespace
}  // namespace kelvanor::application
