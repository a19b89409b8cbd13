/*
 * Drives the worker's telemetry input and queries through begin, fragment and retain messages and
 * checks the replies together with the state left behind. A begin opens a source from a header,
 * numbered fragments then fill it, and queries read it at the ordinal and revision they name. Most
 * tests call the handlers directly on a WorkerTelemetryState that carries the sources from one
 * call to the next, while the unit test goes through a WorkerProcess. Recorded data comes from one
 * captured file and live data from frames encoded here. Order matters: a source must begin before
 * its fragments, and a refused fragment drops it, so later steps have to begin again.
 */
#include "kelvanor-worker/telemetry/telemetry_input.hpp"

#include <gtest/gtest.h>

#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

// Sets the first byte alone, which lets a test put ids in order by a small number: id_of(3) sorts
// before id_of(5).
Uuid id_of(std::uint8_t first) {
    Uuid id;
    id.bytes[0] = first;
    return id;
}

// With `through` left at 0 the message starts a source from nothing. To resume, a test passes the
// number of records already accepted.
Json begin_of(const Uuid& id, const Json& header, std::uint64_t through = 0) {
    return {
        {"kind", "begin"}, {"source", id.to_string()}, {"header", header}, {"through", through}};
}

// Without `offset` and `total` the fragment carries a whole record: it starts at 0 and its total
// is the size of `bytes`. Split or malformed records are made by giving both.
Json fragment_of(const Uuid& id, std::uint64_t ordinal, const char* decision,
                 std::optional<std::uint64_t> revision, const std::vector<std::uint8_t>& bytes,
                 std::uint64_t offset = 0, std::optional<std::uint64_t> total = std::nullopt) {
    Json fragment = {{"kind", "fragment"},
                     {"source", id.to_string()},
                     {"ordinal", ordinal},
                     {"decision", decision}};
    // A record without a revision, such as a skipped one, sends an explicit null rather than
    // leaving the member out.
    fragment["native_revision"] = revision ? Json(*revision) : Json(nullptr);
    fragment["offset"] = offset;
    fragment["total"] = total ? *total : bytes.size();
    fragment["bytes"] = bytes;
    return fragment;
}

// Builds the header of a live stream with five float channels of system "t". Their order is a
// contract with samples_frame, which fills its row values by position.
telemetry::AklnStreamHeader live_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 7;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t");
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        header.channels.push_back({telemetry::ChannelName("t", name),
                                   telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    }
    // Computed last, since the fingerprint covers the mandatory names and the channel list; a
    // channel added after this line would not be part of it.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Encodes rows with ids from `first` up to but not including `first + count`. Time runs at ten
// rows a second and distance equals the id, so row 50 has time 5.0, longitude 14.0005 and distance
// 50.
std::vector<std::uint8_t> samples_frame(const telemetry::AklnStreamHeader& header,
                                        std::uint64_t first, std::uint64_t count,
                                        std::uint64_t sequence) {
    telemetry::AklnSamples samples;
    for (std::uint64_t id = first; id < first + count; ++id) {
        telemetry::AklnSampleRow row;
        row.id = id;
        // The division must be done in double; with integers, ten rows in a row would share one
        // time.
        row.time = static_cast<double>(id) / 10.0;
        // Speed, heading, latitude, longitude and distance, in the channel order of live_header.
        row.values = {1.0, 0.0, 47.0, 14.0 + static_cast<double>(id) * 1e-5,
                      static_cast<double>(id)};
        samples.rows.push_back(row);
    }
    // The encoder is given the channel list as well as the rows, so the header passed in must be
    // the one the source was begun with.
    return *telemetry::encode_frame(samples, sequence, &header.channels);
}

// Captures a recorded file as the header, revision and chunks that a publisher would send. The
// storage stays available so that tests can compare the worker's result with the file itself.
struct RecordedFixture {
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    std::vector<std::vector<std::uint8_t>> chunks;
    Json header;
    std::uint64_t revision = 0;

    // The id goes into the capture, so a fixture belongs to one source; a test with two sources
    // makes a fixture for each.
    explicit RecordedFixture(const Uuid& id) {
        auto snapshot = telemetry::RecordedSnapshot::capture(storage, id.bytes);
        header = snapshot->header_json();
        revision = snapshot->header().revision;
        // The outer dereference unwraps the call's result and the inner value is optional: the
        // loop ends at the first empty one, after the last chunk.
        while (auto chunk = *snapshot->next_chunk()) {
            chunks.push_back(std::move(*chunk));
        }
    }
};

// Feeds every chunk whole (each fits one fragment).
void feed_chunks(WorkerTelemetryState& state, const Uuid& id, const RecordedFixture& fixture) {
    // Chunk i is sent as ordinal i + 1, because the first record after a fresh begin has ordinal
    // 1. The chunks share the revision of the capture.
    for (std::size_t i = 0; i < fixture.chunks.size(); ++i) {
        // Checked before sending, so that a chunk too big for one fragment shows up here and not
        // as a refused input.
        ASSERT_LE(fixture.chunks[i].size(), 65'536u);
        auto ack = handle_telemetry_input(
            state, fragment_of(id, i + 1, "accepted", fixture.revision, fixture.chunks[i]));
        ASSERT_TRUE(ack) << ack.error().message;
    }
}

// Gives a success a text of its own, so that an unexpected one fails the comparison readably
// instead of reading an error that is not there.
std::string failure(const application::Outcome& outcome) {
    return outcome ? std::string("(no failure)") : outcome.error().message;
}

TEST(TelemetryInput, AFifthSourceEvictsTheSmallestIdAndRetainKeepsOnlyTheListed) {
    WorkerTelemetryState state;
    const Json header = telemetry::akln_stream_header_to_json(live_header());
    // The ids arrive out of order to show that the smallest id goes, not the oldest arrival: 9, 3,
    // 7 and 5 fill the four places, then 8 pushes out 3 although 9 came first.
    for (std::uint8_t first : {9, 3, 7, 5, 8}) {
        ASSERT_TRUE(handle_telemetry_input(state, begin_of(id_of(first), header)));
    }
    std::vector<std::uint8_t> held;
    for (const auto& [id, source] : state.sources) {
        held.push_back(id.bytes[0]);
    }
    // No sorting is needed before comparing, as the sources are walked in id order.
    EXPECT_EQ(held, (std::vector<std::uint8_t>{5, 7, 8, 9}));

    // Both are given a value first, so that the checks after the refusal can tell a reset from a
    // field that was empty all along.
    state.preparation_duration = std::chrono::seconds(1);
    state.raw_page.emplace();
    // Five distinct ids, one more than may be kept.
    const Json five = {{"kind", "retain"},
                       {"sources",
                        {id_of(1).to_string(), id_of(2).to_string(), id_of(3).to_string(),
                         id_of(4).to_string(), id_of(5).to_string()}}};
    EXPECT_EQ(failure(handle_telemetry_input(state, five)),
              "Reserve at most four distinct sources.");
    EXPECT_EQ(state.preparation_duration, std::chrono::nanoseconds(0));
    EXPECT_FALSE(state.raw_page) << "a refused retain empties the raw page slot too";
    // Two entries are within the limit, so here it is the repeated id that is refused.
    const Json twice = {{"kind", "retain"},
                        {"sources", {id_of(5).to_string(), id_of(5).to_string()}}};
    EXPECT_EQ(failure(handle_telemetry_input(state, twice)),
              "Reserve at most four distinct sources.");
    // Neither refused retain removed a source, not even those missing from its list.
    EXPECT_EQ(state.sources.size(), 4u);

    // Id 1 is not held, and listing it is neither an error nor a way to create it. Of 5, 7, 8 and
    // 9 just 7 is left.
    auto kept = handle_telemetry_input(
        state, {{"kind", "retain"}, {"sources", {id_of(7).to_string(), id_of(1).to_string()}}});
    ASSERT_TRUE(kept);
    // A retain is about no single source, so its reply carries the nil id.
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
    // Until a record is accepted there is no revision to report, hence the null next to `through`
    // 0.
    EXPECT_EQ(*begun,
              Json({{"source", id.to_string()}, {"through", 0}, {"native_revision", nullptr}}));
    feed_chunks(state, id, fixture);
    // A reference into the state's map: it must not be used after the refused chunk at the end,
    // which removes the source.
    const AdmittedSource& source = state.sources.at(id);
    EXPECT_EQ(source.accepted_ordinal, fixture.chunks.size());
    // The storage is present once the closing chunk has been accepted, which marks the publication
    // as complete.
    ASSERT_TRUE(source.completed_storage.has_value());
    EXPECT_EQ(telemetry::TelemetryFile::from_storage(*source.completed_storage).sample_count(),
              telemetry::TelemetryFile::from_storage(fixture.storage).sample_count());

    // The same begin resumes; a chunk after the end is refused and drops the source.
    auto resumed =
        handle_telemetry_input(state, begin_of(id, fixture.header, fixture.chunks.size()));
    ASSERT_TRUE(resumed);
    // The resumed source keeps its place. Had it started again, `through` would be back at 0.
    EXPECT_EQ((*resumed)["through"], fixture.chunks.size());
    // The ordinal is the next one expected and the bytes are a real chunk, so the refusal can come
    // only from the publication having ended.
    EXPECT_EQ(failure(handle_telemetry_input(
                  state, fragment_of(id, fixture.chunks.size() + 1, "accepted", fixture.revision,
                                     fixture.chunks.back()))),
              "Recorded publication already ended.");
    EXPECT_FALSE(state.sources.contains(id));
}

// Units in a recorded header may name each variant without data also as a
// one-member object with null, as every record of the worker reads them.
TEST(TelemetryInput, ARecordedHeaderReadsUnitsInTheirObjectForms) {
    // Sends a changed header through a real worker, then feeds the unchanged chunks to the end to
    // show that the rewritten unit serves the whole publication.
    const Uuid id = id_of(3);
    const RecordedFixture fixture(id);
    Json header = fixture.header;
    Json& unit = header["stream"]["channels"][0]["unit"];
    // The doubled braces make an object: a unit written as the string "Speed" would become
    // {"Speed": null}. The name is read before the assignment replaces it.
    unit = {{unit.get<std::string>(), nullptr}};
    WorkerProcess worker;
    worker.value_of("__input", begin_of(id, header));
    for (std::size_t i = 0; i < fixture.chunks.size(); ++i) {
        worker.value_of("__input",
                        fragment_of(id, i + 1, "accepted", fixture.revision, fixture.chunks[i]));
    }
    Json misnamed = header;
    // Uses the accepted object form, so the misspelt name is the one thing left to refuse.
    misnamed["stream"]["channels"][0]["unit"] = {{"Sped", nullptr}};
    const Json refused = worker.request("__input", begin_of(id_of(4), misnamed));
    EXPECT_EQ(refused["error"]["code"], "invalid_arguments") << refused.dump();
    // The full text is compared, so adding, renaming or reordering a unit means changing this list
    // too.
    EXPECT_EQ(refused["error"]["message"],
              "unknown variant `Sped`, expected one of `Speed`, `Distance`, `Time`, `Angle`, "
              "`AngularVelocity`, `Acceleration`, `Volume`, `Weight`, `Pressure`, `Temperature`, "
              "`Count`, `Rpm`, `Percentage`, `None`, `Custom`");
}

TEST(TelemetryInput, BrokenFragmentsAreRefusedAndDropTheirSource) {
    const Uuid id = id_of(2);
    const RecordedFixture fixture(id);
    const auto& first = fixture.chunks.front();
    // One broken fragment, sent as the first input after a good begin. An empty `message` means
    // that the error code is checked but not the wording.
    struct Case {
        std::string name;
        Json fragment;
        std::string message;
    };
    // One byte over the 65,536 allowed in a fragment; the total, taken from the size, stays far
    // below its own limit.
    Json too_long =
        fragment_of(id, 1, "accepted", fixture.revision, std::vector<std::uint8_t>(65'537));
    // A single byte, so the fragment itself is small, but it declares a record of 1 MiB plus one
    // byte.
    Json too_large = fragment_of(id, 1, "accepted", fixture.revision, {1}, 0, 1'048'577);
    // Each fragment breaks one rule where it can. "Past its total" puts 2 bytes at offset 9 of 10
    // and would end at 11; "missing prefix" starts at offset 1 with byte 0 not yet received.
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
        // A new state for each case, since the refusal drops the source and the next case needs
        // one that has just begun.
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
    // The same well-formed chunk without a begin: fragments do not create a source.
    EXPECT_EQ(failure(handle_telemetry_input(empty, fragment_of(id, 1, "accepted", 1, first))),
              "Begin the telemetry source first.");
}

TEST(TelemetryInput, ARecordSplitOverFragmentsIsAppliedWhenItsLastByteArrives) {
    WorkerTelemetryState state;
    const Uuid id = id_of(3);
    const RecordedFixture fixture(id);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    const auto& chunk = fixture.chunks.front();
    // Rounded down for an odd size; the tail then takes the extra byte, so the two parts still add
    // up to the whole.
    const std::size_t half = chunk.size() / 2;
    const std::vector<std::uint8_t> head(chunk.begin(), chunk.begin() + half);
    const std::vector<std::uint8_t> tail(chunk.begin() + half, chunk.end());
    // Half a record is accepted but does not count yet: `through` stays at 0 until the rest is
    // there.
    auto partial = handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", fixture.revision, head, 0, chunk.size()));
    ASSERT_TRUE(partial);
    EXPECT_EQ((*partial)["through"], 0);
    // A begin while a record is half received starts the source again.
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    // The half received before is gone, so the head has to be sent again; a tail alone would lack
    // its prefix.
    EXPECT_FALSE(state.sources.at(id).pending.has_value());
    ASSERT_TRUE(handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", fixture.revision, head, 0, chunk.size())));
    // Carries the same ordinal and total as the head, with an offset equal to the bytes already
    // received.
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
    // A skipped record takes up an ordinal but brings no data: `through` moves from 1 to 2 while
    // the revision stays at 10.
    auto skipped = handle_telemetry_input(state, fragment_of(id, 2, "skipped", std::nullopt, {}));
    ASSERT_TRUE(skipped) << skipped.error().message;
    EXPECT_EQ((*skipped)["through"], 2);
    EXPECT_EQ((*skipped)["native_revision"], 10);
    // Ordinal 3 and rows 50 to 54 both follow on correctly, but revision 10 repeats the last
    // accepted one. An equal revision is refused, not just a lower one.
    EXPECT_EQ(failure(handle_telemetry_input(
                  state, fragment_of(id, 3, "accepted", 10, samples_frame(header, 50, 5, 2)))),
              "Accepted telemetry revisions must advance.");

    // Begins again from nothing, so that ordinal 1 and revision 10 can be used a second time.
    ASSERT_TRUE(
        handle_telemetry_input(state, begin_of(id, telemetry::akln_stream_header_to_json(header))));
    ASSERT_TRUE(handle_telemetry_input(
        state, fragment_of(id, 1, "accepted", 10, samples_frame(header, 0, 50, 1))));
    // Names the exact state after that one record: `through` 1 and revision 10.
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
    // Distance equals the row id, so the first row, with id 0, must read 0.0.
    EXPECT_EQ(values[0], 0.0);
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

Json point_json(double lat, double lon) {
    return {{"lat", lat}, {"lon", lon}};
}

// Puts the finish and the start of each sector at one point. The tests vary the number of sectors,
// not their geometry.
Json track_json(telemetry::Point finish, std::size_t sectors) {
    // An explicit array, so that a count of 0 gives an empty list and not null.
    Json list = Json::array();
    for (std::size_t i = 0; i < sectors; ++i) {
        list.push_back({{"name", "S" + std::to_string(i + 1)},
                        {"start_point", point_json(finish.lat, finish.lon)}});
    }
    return {{"finish_point", point_json(finish.lat, finish.lon)},
            {"points", Json::array()},
            {"sectors", list},
            {"name", "test track"}};
}

// Without a context the query still sends the member, as null.
Json laps_query(const Uuid& id, std::uint64_t through, std::uint64_t revision,
                const Json& context = nullptr) {
    Json query = {{"source", id.to_string()}, {"through", through}, {"native_revision", revision},
                  {"query", "laps"},          {"offset", 0},        {"limit", 256},
                  {"sectors", false}};
    query["analysis_context"] = context;
    return query;
}

// `revision` numbers the context itself, while `native_revision` is the input revision that the
// source must have reached for the context to apply.
Json context_of(std::uint64_t revision, std::uint64_t native_revision, const Json& value) {
    return {{"revision", revision}, {"native_revision", native_revision}, {"value", value}};
}

TEST(TelemetryQueryContext, ATrackContextIsAppliedOnceAndIdentifiesTheTrack) {
    WorkerTelemetryState state;
    const Uuid id = id_of(5);
    const RecordedFixture fixture(id);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    feed_chunks(state, id, fixture);
    const std::uint64_t through = fixture.chunks.size();
    // The track takes the file's own finish point, so the lap ids compared below differ because of
    // the track's identity and not because of a moved finish line.
    const auto finish = telemetry::TelemetryFile::from_storage(fixture.storage).finish_point();
    ASSERT_TRUE(finish);

    // Has to run before any context is sent: a context stays with its source, so a later query
    // could no longer show the null track.
    auto plain = handle_telemetry_query(state, laps_query(id, through, fixture.revision));
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_TRUE((*plain)["track"].is_null());
    EXPECT_TRUE((*plain)["context_revision"].is_null());

    const Json context = context_of(3, fixture.revision, {{"track", track_json(*finish, 1)}});
    auto tracked =
        handle_telemetry_query(state, laps_query(id, through, fixture.revision, context));
    ASSERT_TRUE(tracked) << tracked.error().message;
    EXPECT_EQ((*tracked)["context_revision"], 3);
    ASSERT_TRUE((*tracked)["track"].is_string());
    ASSERT_TRUE((*tracked)["track_definition"].is_string());
    // The two identities are separate: the definition describes the track's content, while the
    // other also depends on the source, as the second source below shows.
    EXPECT_NE((*tracked)["track"], (*tracked)["track_definition"]);
    // Lap identities are made under the track.
    EXPECT_NE((*tracked)["result"]["laps"][0]["id"], (*plain)["result"]["laps"][0]["id"]);

    // The same revision is not read again: an invalid track in it goes unnoticed.
    const Json broken = context_of(3, fixture.revision, {{"track", "not a track"}});
    auto repeated =
        handle_telemetry_query(state, laps_query(id, through, fixture.revision, broken));
    ASSERT_TRUE(repeated) << repeated.error().message;
    EXPECT_EQ((*repeated)["track"], (*tracked)["track"]);

    // A track of another source has its own track identity, and the same definition.
    const Uuid other = id_of(6);
    // The same recording under another id, so that nothing but the source differs.
    const RecordedFixture other_fixture(other);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(other, other_fixture.header)));
    feed_chunks(state, other, other_fixture);
    // Reuses the first fixture's revision and context, as both sources come from the same file.
    auto elsewhere =
        handle_telemetry_query(state, laps_query(other, through, fixture.revision, context));
    ASSERT_TRUE(elsewhere) << elsewhere.error().message;
    EXPECT_NE((*elsewhere)["track"], (*tracked)["track"]);
    EXPECT_EQ((*elsewhere)["track_definition"], (*tracked)["track_definition"]);
}

// Runs the refused contexts one after another on a single state. That works only because a refusal
// leaves the source and its context as they were.
TEST(TelemetryQueryContext, ContextsAreRefusedBeforeAnythingChanges) {
    WorkerTelemetryState state;
    const Uuid id = id_of(7);
    const RecordedFixture fixture(id);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    feed_chunks(state, id, fixture);
    const std::uint64_t through = fixture.chunks.size();
    const telemetry::Point finish{47.0, 14.0};
    Json nan_point = track_json(finish, 1);
    // JSON has no NaN, so the missing latitude is written as null.
    nan_point["points"] = Json::array({{{"lat", nullptr}, {"lon", 1.0}}});
    const std::string limits =
        "Track context exceeds the analysis limits or contains invalid geometry.";
    struct Case {
        std::string name;
        Json context;
        std::string message;
    };
    // The revisions differ from case to case, so that no context can be passed over as one already
    // applied. The first asks for an input revision one above what the source has.
    const std::vector<Case> cases = {
        {"later revision", context_of(1, fixture.revision + 1, Json::object()),
         "The context requires a later input revision."},
        {"65 sectors", context_of(2, fixture.revision, {{"track", track_json(finish, 65)}}),
         limits},
        {"unreadable track", context_of(3, fixture.revision, {{"track", Json::object()}}), ""},
        {"an outline point without latitude",
         context_of(5, fixture.revision, {{"track", nan_point}}), ""},
    };
    for (const Case& c : cases) {
        auto outcome =
            handle_telemetry_query(state, laps_query(id, through, fixture.revision, c.context));
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().code, application::ErrorCode::invalid_arguments) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.error().message, c.message) << c.name;
        }
        // Still empty after the refusal: the revision is not stored for a context that failed.
        EXPECT_FALSE(state.sources.at(id).context_revision.has_value()) << c.name;
    }
    // 64 sectors is the most allowed, one fewer than the refused case. Revision 4 is taken
    // although 5 was sent before it, because the refused 5 was not kept.
    auto accepted = handle_telemetry_query(
        state, laps_query(id, through, fixture.revision,
                          context_of(4, fixture.revision, {{"track", track_json(finish, 64)}})));
    EXPECT_TRUE(accepted) << accepted.error().message;
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

TEST(TelemetryQueryAggregate, NativeAggregationsSummariseTheWindowAsTheLibraryDoes) {
    WorkerTelemetryState state;
    const Uuid id = id_of(8);
    const RecordedFixture fixture(id);
    ASSERT_TRUE(handle_telemetry_input(state, begin_of(id, fixture.header)));
    feed_chunks(state, id, fixture);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(fixture.storage);
    const telemetry::ChannelName speed = file.channels()[0];
    // Offset 100 and count 200 cover rows 100 to 299. The summaries come back in the order of
    // `aggregations`, which the indexes below depend on.
    Json query = {{"source", id.to_string()},
                  {"through", fixture.chunks.size()},
                  {"native_revision", fixture.revision},
                  {"query", "aggregate"},
                  {"offset", 100},
                  {"count", 200},
                  {"channels", {{{"system", speed.system}, {"name", speed.name}}}},
                  {"aggregations", {"first", "last", "min", "max", "mean"}}};
    auto reply = handle_telemetry_query(state, query);
    ASSERT_TRUE(reply) << reply.error().message;
    const Json& result = (*reply)["result"];
    EXPECT_EQ(result["mode"], "aggregate");
    EXPECT_EQ(result["original_count"], 200);
    const Json& summaries = result["columns"][0]["summaries"];
    ASSERT_EQ(summaries.size(), 5u);
    // Starting from the infinities lets the first value replace both. A NaN would change neither,
    // as its comparisons are false.
    double low = INFINITY;
    double high = -INFINITY;
    for (std::uint64_t row = 100; row < 300; ++row) {
        // Both ends of the range are included, so passing `row` twice reads one row, whose value
        // is at index 0.
        const double value = *file.channel_values_in(speed, row, row)->value_as_float(0);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_DOUBLE_EQ(summaries[0]["value"].get<double>(),
                     *file.channel_values_in(speed, 100, 100)->value_as_float(0));
    // The last row is 100 + 200 - 1 = 299.
    EXPECT_DOUBLE_EQ(summaries[1]["value"].get<double>(),
                     *file.channel_values_in(speed, 299, 299)->value_as_float(0));
    EXPECT_DOUBLE_EQ(summaries[2]["value"].get<double>(), low);
    EXPECT_DOUBLE_EQ(summaries[3]["value"].get<double>(), high);
    // The mean is checked for its status and not for its value.
    EXPECT_EQ(summaries[4]["status"], "complete");

    // "current" is a known aggregation but needs a cursor, which this query does not have, so it
    // gets the rule's own message.
    query["aggregations"] = {"current"};
    EXPECT_EQ(handle_telemetry_query(state, query).error().message,
              "Use an offset inside the snapshot and 1–16 range aggregations; current requires a "
              "cursor.");
    // "average" is not a known name ("mean" is), so it fails while being read, with a different
    // message from the one above.
    query["aggregations"] = {"average"};
    EXPECT_EQ(handle_telemetry_query(state, query).error().message,
              "data did not match any variant of untagged enum RangeAggregation");
}

}  // namespace
}  // namespace kelvanor::worker
