/*
 * Drives the telemetry input handler directly, on a state object that carries the sources from one
 * call to the next. A begin opens a source with its header, fragments then add records by ordinal,
 * and a retain request names the sources to keep. Calls therefore have to come in order: a
 * fragment needs its begin, and ordinals advance one by one from 1. Recorded sources are fed
 * chunks captured from a file, live ones encoded sample frames. The last test reads its frame back
 * with a query on the same state.
 */
#include "kelvanor-mcp/worker/telemetry/telemetry_input.hpp"

#include <gtest/gtest.h>

#include "kelvanor-mcp/worker/telemetry/telemetry_query.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "worker_process.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;
using application::Uuid;

// These ids differ in their first byte alone, so they sort by the number given, which the eviction
// test relies on.
Uuid id_of(std::uint8_t first) {
    Uuid id;
    id.bytes[0] = first;
    return id;
}

// A through of 0 asks for a start from nothing; resuming passes the ordinal already accepted.
Json begin_of(const Uuid& id, const Json& header, std::uint64_t through = 0) {
    return {
        {"kind", "begin"}, {"source", id.to_string()}, {"header", header}, {"through", through}};
}

// Without an explicit total the fragment claims to be a whole record, its total being the number
// of its bytes. Offset and total are passed for split records and for bounds meant to fail.
Json fragment_of(const Uuid& id, std::uint64_t ordinal, const char* decision,
                 std::optional<std::uint64_t> revision, const std::vector<std::uint8_t>& bytes,
                 std::uint64_t offset = 0, std::optional<std::uint64_t> total = std::nullopt) {
    Json fragment = {{"kind", "fragment"},
                     {"source", id.to_string()},
                     {"ordinal", ordinal},
                     {"decision", decision}};
    // An absent revision is sent as null rather than left out, as skipped records need.
    fragment["native_revision"] = revision ? Json(*revision) : Json(nullptr);
    fragment["offset"] = offset;
    fragment["total"] = total ? *total : bytes.size();
    fragment["bytes"] = bytes;
    return fragment;
}

telemetry::AklnStreamHeader live_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 7;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t");
    // The order of these names is the order in which samples_frame fills its values; change both
    // together.
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        header.channels.push_back({telemetry::ChannelName("t", name),
                                   telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    }
    // Taken last because the fingerprint covers the names and channels set above. A channel added
    // after it would leave a fingerprint that no longer describes the header.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

std::vector<std::uint8_t> samples_frame(const telemetry::AklnStreamHeader& header,
                                        std::uint64_t first, std::uint64_t count,
                                        std::uint64_t sequence) {
    telemetry::AklnSamples samples;
    // Rows run from first up to, but not including, first + count: 50 and 5 give ids 50 to 54.
    for (std::uint64_t id = first; id < first + count; ++id) {
        telemetry::AklnSampleRow row;
        row.id = id;
        row.time = static_cast<double>(id) / 10.0;
        // Speed, heading, latitude, longitude and distance, in that order. Row 50 has time 5.0,
        // longitude 14.0005 and distance 50. As distance equals the row's id, a value read back
        // tells which row it came from.
        row.values = {1.0, 0.0, 47.0, 14.0 + static_cast<double>(id) * 1e-5,
                      static_cast<double>(id)};
        samples.rows.push_back(row);
    }
    return *telemetry::encode_frame(samples, sequence, &header.channels);
}

struct RecordedFixture {
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    std::vector<std::vector<std::uint8_t>> chunks;
    Json header;
    std::uint64_t revision = 0;

    // The capture takes the id that the test later begins with, so the header and the source carry
    // the same one.
    explicit RecordedFixture(const Uuid& id) {
        auto snapshot = telemetry::RecordedSnapshot::capture(storage, id.bytes);
        header = snapshot->header_json();
        revision = snapshot->header().revision;
        // The outer result is dereferenced for the optional inside it, and an empty optional ends
        // the loop.
        while (auto chunk = *snapshot->next_chunk()) {
            chunks.push_back(std::move(*chunk));
        }
    }
};

// Feeds every chunk whole (each fits one fragment).
void feed_chunks(WorkerTelemetryState& state, const Uuid& id, const RecordedFixture& fixture) {
    // Ordinals start at 1, so chunk i is sent as record i + 1.
    for (std::size_t i = 0; i < fixture.chunks.size(); ++i) {
        // 65,536 bytes is the most one fragment may carry. A failed ASSERT leaves this helper but
        // not the test that called it.
        ASSERT_LE(fixture.chunks[i].size(), 65'536u);
        auto ack = handle_telemetry_input(
            state, fragment_of(id, i + 1, "accepted", fixture.revision, fixture.chunks[i]));
        ASSERT_TRUE(ack) << ack.error().message;
    }
}

// An outcome that unexpectedly succeeds becomes a text of its own, so the comparison fails
// readably and no error is read from a success.
std::string failure(const application::Outcome& outcome) {
    return outcome ? std::string("(no failure)") : outcome.error().message;
}

TEST(TelemetryInput, AFifthSourceEvictsTheSmallestIdAndRetainKeepsOnlyTheListed) {
    WorkerTelemetryState state;
    const Json header = telemetry::akln_stream_header_to_json(live_header());
    // The begins are deliberately out of order. When 8 arrives as the fifth, 3 has to go: it is
    // the smallest id, while the oldest source is 9.
    for (std::uint8_t first : {9, 3, 7, 5, 8}) {
        ASSERT_TRUE(handle_telemetry_input(state, begin_of(id_of(first), header)));
    }
    std::vector<std::uint8_t> held;
    for (const auto& [id, source] : state.sources) {
        held.push_back(id.bytes[0]);
    }
    EXPECT_EQ(held, (std::vector<std::uint8_t>{5, 7, 8, 9}));

    // Set to a visible value, so that the check below can tell that a retain request resets it to
    // zero even when it is refused.
    state.preparation_duration = std::chrono::seconds(1);
    const Json five = {{"kind", "retain"},
                       {"sources",
                        {id_of(1).to_string(), id_of(2).to_string(), id_of(3).to_string(),
                         id_of(4).to_string(), id_of(5).to_string()}}};
    EXPECT_EQ(failure(handle_telemetry_input(state, five)),
              "Reserve at most four distinct sources.");
    EXPECT_EQ(state.preparation_duration, std::chrono::nanoseconds(0));
    // Two entries are within the limit of four, so here it is the repetition that is refused.
    const Json twice = {{"kind", "retain"},
                        {"sources", {id_of(5).to_string(), id_of(5).to_string()}}};
    EXPECT_EQ(failure(handle_telemetry_input(state, twice)),
              "Reserve at most four distinct sources.");
    // Neither refused request has removed a source.
    EXPECT_EQ(state.sources.size(), 4u);

    // Id 1 is not held: listing it neither fails nor creates a source. The reply concerns no
    // single source and so carries the nil id.
    auto kept = handle_telemetry_input(
        state, {{"kind", "retain"}, {"sources", {id_of(7).to_string(), id_of(1).to_string()}}});
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["source"], Uuid::nil().to_string());
    ASSERT_EQ(state.sources.size(), 1u);
    EXPECT_EQ(state.sources.begin()->first, id_of(7));
}

TEST(TelemetryInput, ARecordedPublicationIsAcknowledgedRecordByRecordAndThenEnded) {
    WorkerTelemetryState state;
    const Uuid id = id_of(1);
    const RecordedFixture fixture(id);
    auto begun = handle_telemetry_input(state, begin_of(id, fixture.header));
    ASSERT_TRUE(begun) << begun.error().message;
    // Nothing is accepted yet, hence ordinal 0 and a null revision.
    EXPECT_EQ(*begun,
              Json({{"source", id.to_string()}, {"through", 0}, {"native_revision", nullptr}}));
    feed_chunks(state, id, fixture);
    const AdmittedSource& source = state.sources.at(id);
    EXPECT_EQ(source.accepted_ordinal, fixture.chunks.size());
    // The storage is there once the last chunk is in, and a file opened from it must count as many
    // samples as the original.
    ASSERT_TRUE(source.completed_storage.has_value());
    EXPECT_EQ(telemetry::TelemetryFile::from_storage(*source.completed_storage).sample_count(),
              telemetry::TelemetryFile::from_storage(fixture.storage).sample_count());

    // The same begin resumes; a chunk after the end is refused and drops the source.
    auto resumed =
        handle_telemetry_input(state, begin_of(id, fixture.header, fixture.chunks.size()));
    ASSERT_TRUE(resumed);
    // The ordinal is kept, where a restart would have answered 0.
    EXPECT_EQ((*resumed)["through"], fixture.chunks.size());
    // The ordinal is the next one due, so the refusal comes from the end of the publication and
    // not from the order rule.
    EXPECT_EQ(failure(handle_telemetry_input(
                  state, fragment_of(id, fixture.chunks.size() + 1, "accepted", fixture.revision,
                                     fixture.chunks.back()))),
              "Recorded publication already ended.");
    EXPECT_FALSE(state.sources.contains(id));
}

TEST(TelemetryInput, BrokenFragmentsAreRefusedAndDropTheirSource) {
    const Uuid id = id_of(2);
    const RecordedFixture fixture(id);
    const auto& first = fixture.chunks.front();
    struct Case {
        std::string name;
        Json fragment;
        std::string message;
    };
    // One byte over the fragment limit. The total is 65,537 as well, far below the limit for a
    // record, so the fragment's own size is at fault.
    Json too_long =
        fragment_of(id, 1, "accepted", fixture.revision, std::vector<std::uint8_t>(65'537));
    // One byte is sent but 1,048,577 are announced, one more than 1 MiB.
    Json too_large = fragment_of(id, 1, "accepted", fixture.revision, {1}, 0, 1'048'577);
    // Each case is meant to break one rule and keep those checked before it. "past its total" ends
    // at 9 + 2 = 11 of 10, while "missing prefix" ends at 2 of 4, within bounds, and fails because
    // byte 0 was never sent. An empty message means that the code alone is checked.
    const std::vector<Case> cases = {
        {"65537 bytes", too_long, "Invalid telemetry fragment bounds."},
        {"total over 1 MiB", too_large, "Invalid telemetry fragment bounds."},
        {"past its total", fragment_of(id, 1, "accepted", fixture.revision, {1, 2}, 9, 10),
         "Invalid telemetry fragment bounds."},
        {"ordinal skipped", fragment_of(id, 2, "accepted", fixture.revision, first),
         "Telemetry records must follow the accepted input order."},
        {"accepted without revision", fragment_of(id, 1, "accepted", std::nullopt, first),
         "Telemetry records must follow the accepted input order."},
        {"skipped with bytes", fragment_of(id, 1, "skipped", std::nullopt, {1}),
         "Skipped input must not contain replay bytes."},
        {"missing prefix", fragment_of(id, 1, "accepted", fixture.revision, {1}, 1, 4),
         "Telemetry fragment starts after a missing prefix."},
        {"wrong revision", fragment_of(id, 1, "accepted", fixture.revision + 1, first),
         "Recorded publication must advance through accepted chunks."},
        {"not a chunk", fragment_of(id, 1, "accepted", fixture.revision, {200, 1, 2}), ""},
    };
    for (const Case& c : cases) {
        // A refusal drops the source, so each case needs a fresh state and its own begin.
        WorkerTelemetryState state;
        ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
        const auto outcome = handle_telemetry_input(state, c.fragment);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().code, application::ErrorCode::invalid_arguments) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.error().message, c.message) << c.name;
        }
        EXPECT_FALSE(state.sources.contains(id)) << c.name;
    }
    WorkerTelemetryState empty;
    EXPECT_EQ(failure(handle_telemetry_input(empty, fragment_of(id, 1, "accepted", 1, first))),
              "Begin the telemetry source first.");
}

TEST(TelemetryInput, ARecordSplitOverFragmentsIsAppliedWhenItsLastByteArrives) {
    WorkerTelemetryState state;
    const Uuid id = id_of(3);
    const RecordedFixture fixture(id);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    const auto& chunk = fixture.chunks.front();
    // Both halves carry ordinal 1 and the full size as total; the tail's offset is the length of
    // the head.
    const std::size_t half = chunk.size() / 2;
    const std::vector<std::uint8_t> head(chunk.begin(), chunk.begin() + half);
    const std::vector<std::uint8_t> tail(chunk.begin() + half, chunk.end());
    auto partial = handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", fixture.revision, head, 0, chunk.size()));
    ASSERT_TRUE(partial);
    // Half a record is acknowledged, but the accepted ordinal does not move until the record is
    // whole.
    EXPECT_EQ((*partial)["through"], 0);
    // A begin while a record is half received starts the source again.
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    // The half received before the new begin is gone, so the head has to be sent again ahead of
    // the tail.
    EXPECT_FALSE(state.sources.at(id).pending.has_value());
    ASSERT_TRUE(handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", fixture.revision, head, 0, chunk.size())));
    auto complete = handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", fixture.revision, tail, half, chunk.size()));
    ASSERT_TRUE(complete) << complete.error().message;
    EXPECT_EQ((*complete)["through"], 1);
    EXPECT_EQ((*complete)["native_revision"], fixture.revision);
}

TEST(TelemetryInput, ALiveSourceTakesFramesAndSkippedRecords) {
    WorkerTelemetryState state;
    const Uuid id = id_of(4);
    const auto header = live_header();
    ASSERT_TRUE(
        handle_telemetry_input(state, begin_of(id, telemetry::akln_stream_header_to_json(header))));
    auto first = handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", 10, samples_frame(header, 0, 50, 1)));
    ASSERT_TRUE(first) << first.error().message;
    // A skipped record uses up ordinal 2 without bytes or a revision of its own, so through moves
    // on while the revision stays at 10.
    auto skipped = handle_telemetry_input(state, fragment_of(id, 2, "skipped", std::nullopt, {}));
    ASSERT_TRUE(skipped) << skipped.error().message;
    EXPECT_EQ((*skipped)["through"], 2);
    EXPECT_EQ((*skipped)["native_revision"], 10);
    // Ordinal 3, rows 50 to 54 and frame 2 all follow on correctly. Only the revision stands
    // still, and repeating 10 is refused just as going back would be.
    EXPECT_EQ(failure(handle_telemetry_input(
                  state, fragment_of(id, 3, "accepted", 10, samples_frame(header, 50, 5, 2)))),
              "Accepted telemetry revisions must advance.");

    // Starts over from record 1, so that the query below has a single known frame to read.
    ASSERT_TRUE(
        handle_telemetry_input(state, begin_of(id, telemetry::akln_stream_header_to_json(header))));
    ASSERT_TRUE(handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", 10, samples_frame(header, 0, 50, 1))));
    // The boundary names the state just reached: one record accepted, at revision 10.
    Json query = {{"source", id.to_string()},
                  {"through", 1},
                  {"native_revision", 10},
                  {"query", "raw"},
                  {"offset", 0},
                  {"limit", 100},
                  {"channels", {{{"system", "t"}, {"name", "distance"}}}}};
    auto page = handle_telemetry_query(state, query);
    ASSERT_TRUE(page) << page.error().message;
    const Json& values = (*page)["result"]["columns"][0]["values"];
    ASSERT_GT(values.size(), 0u);
    // Distance equals the row id, so the page begins with row 0.
    EXPECT_EQ(values[0], 0.0);
}

}  // namespace
}  // namespace kelvanor::mcp::worker
