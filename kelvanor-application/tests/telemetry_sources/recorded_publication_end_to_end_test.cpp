/*
 * Takes a synthetic recording, and one real VBO file, through publishing, transfer, projection and
 * paging, and checks the received result or the refusal message. Chunks come out of a job's steps
 * and go into a receiver that was begun with a separately captured header, so header and
 * publication have to agree on identity and channel selection. The helpers that return values
 * report failures with EXPECT, because ASSERT works only in functions returning void. The expected
 * chunk counts and page bounds are worked out from the fixture's row, gap and event numbers, so a
 * change there moves them.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/telemetry_sources/recorded_snapshots.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_source_registry.hpp"
#include "telemetry-lib/recorded/raw_page_transfer.hpp"
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

// A recording published through the real recorded snapshots: transferred
// chunk by chunk, received on the other side and compared with its source.
namespace kelvanor::application {
namespace {

using telemetry::ChannelName;
using telemetry::TelemetryFile;

// Used for publishing as well as for the header, so the chunks and the header that describes them
// carry one identity.
const std::array<std::uint8_t, 16> identity = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// Puts the name in system "t", the one small_recording passes to for_system, so that "speed" and
// the others match the mandatory names.
ChannelName named(const char* name) {
    return ChannelName("t", name);
}

// An empty optional is a hole, a row where the channel has no value, which is not the same as 0.0.
telemetry::TelemetryChannel float_channel(const char* name,
                                          const std::vector<std::optional<double>>& values,
                                          telemetry::CanonicalUnit unit) {
    return {telemetry::ChannelValues::from_optional_floats(values), named(name), unit};
}

// 300 samples at 10 Hz: the five mandatory channels, an integer and a float
// channel with holes, video on every other row, two gaps and eleven events,
// so a transfer has Rows chunks, two Events chunks and the End chunk.
TelemetryFile small_recording() {
    // Not a multiple of the 128 rows in a chunk, so the last Rows chunk is a short one: 128 + 128
    // + 44.
    constexpr std::size_t rows = 300;
    std::vector<double> times(rows);
    std::vector<std::optional<double>> zeros(rows, 0.0);
    std::vector<std::optional<double>> distance(rows);
    std::vector<std::optional<double>> oil(rows);
    std::vector<std::optional<std::int64_t>> gear(rows);
    telemetry::VideoPositions video(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        // Multiplied from the index instead of summed, so rounding errors do not add up along the
        // rows; row 299 is at about 29.9 s.
        times[i] = 0.1 * static_cast<double>(i);
        distance[i] = 2.0 * static_cast<double>(i);
        // Holes fall at rows 2, 7, 12 and so on, those of gear below at 1, 5, 9, so the two
        // channels differ in most holes; row 17 is one that lacks both.
        if (i % 5 != 2) {
            oil[i] = 80.0 + 0.25 * static_cast<double>(i);
        }
        if (i % 4 != 1) {
            // The values run from -1 (row 0) to 4 (row 11), so negative integers are transferred
            // too.
            gear[i] = static_cast<std::int64_t>(i % 6) - 1;
        }
        if (i % 2 == 0) {
            // Index 0 is the only video file. The video time is 5 s ahead of the row's timestamp,
            // 6.0 at 1.0 for example, so confusing the two would show in the comparison.
            video[i] = telemetry::VideoPosition{0, 5.0 + times[i]};
        }
    }
    using telemetry::CanonicalUnit;
    // The projection and page tests reach oil through channels.back(), so it has to stay the last
    // channel.
    telemetry::TelemetrySamples samples{
        .display_name = "Qualifying",
        .start_time = telemetry::DateTime{2024, 5, 17, 3600, 250'000'000},
        .timestamps = times,
        .channels = {float_channel("speed", zeros, CanonicalUnit::Speed),
                     float_channel("heading", zeros, CanonicalUnit::Angle),
                     float_channel("latitude", zeros, CanonicalUnit::Angle),
                     float_channel("longitude", zeros, CanonicalUnit::Angle),
                     float_channel("distance", distance, CanonicalUnit::Distance),
                     {telemetry::ChannelValues::from_optional_ints(gear), named("gear"),
                      CanonicalUnit::Count},
                     float_channel("oil", oil, CanonicalUnit::Temperature)},
        .mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t"),
        .video_files = {"onboard.mp4"},
        .video_positions = std::move(video),
        .finish_point = telemetry::Point{47.2, 14.7},
        .metadata = {{"car", "GT3"}},
        .is_exact = true,
        .source = telemetry::TelemetrySource::Csv};
    auto file = TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file) << file.error().message;
    // Gaps are row indices. 40 falls in the first Rows chunk and 211 in the second, and only 211
    // lies in the raw page of rows 100 to 249.
    file->set_discontinuities({40, 211});
    std::vector<telemetry::TelemetryEvent> events;
    for (int i = 0; i < 11; ++i) {
        telemetry::TelemetryEvent event;
        event.id = "event-" + std::to_string(i);
        // Times run 0, 2.5, 5 up to 25, so the range from 0 to 10 with both ends included holds
        // five events.
        event.timestamp = 2.5 * i;
        event.event_type = "flag";
        // Events 0, 3, 6 and 9 have a text and a value and the others have neither, so both forms
        // are transferred.
        if (i % 3 == 0) {
            event.text = "sector " + std::to_string(i);
            event.value = telemetry::EventValue{1.5 * i, "s"};
        }
        events.push_back(std::move(event));
    }
    EXPECT_TRUE(file->insert_events(events));
    return *file;
}

// Keeps what is registered, so a test can tell a registered publication from one that was refused
// before registration.
struct KeptSources final : TelemetrySourceRegistry {
    std::vector<std::shared_ptr<const RecordedSourcePublication>> kept;
    void register_recorded_source(
        std::shared_ptr<const RecordedSourcePublication> publication) override {
        kept.push_back(std::move(publication));
    }
};

// Publishes into a registry of its own and expects exactly one registration. The registry is gone
// on return; the shared pointer handed back keeps the publication alive.
std::shared_ptr<const RecordedSourcePublication> published(const TelemetryFile& file) {
    KeptSources registry;
    auto publication = publish_recorded_source(registry, file, identity,
                                               std::make_shared<const RecordedSnapshots>());
    EXPECT_TRUE(publication) << publication.error().message;
    EXPECT_EQ(registry.kept.size(), 1u);
    return *publication;
}

// The header the files panel publishes next to the source.
telemetry::RecordedHeader header_of(const TelemetryFile& file,
                                    const std::vector<ChannelName>* selection = nullptr) {
    // A selection has to repeat the channels given to project(), or the header would describe
    // other columns than the chunks carry. Null captures the whole file.
    auto snapshot = selection
                        ? telemetry::RecordedSnapshot::project(file.storage(), identity, *selection)
                        : telemetry::RecordedSnapshot::capture(file.storage(), identity);
    EXPECT_TRUE(snapshot) << snapshot.error();
    return snapshot->header();
}

// Steps a job to its end. A step gives a chunk, an empty optional at the end, or an error, which
// fails the test and returns the chunks gathered so far.
std::vector<std::vector<std::uint8_t>> all_steps(RecordedJob& job) {
    std::vector<std::vector<std::uint8_t>> chunks;
    while (true) {
        auto chunk = job.step();
        EXPECT_TRUE(chunk) << chunk.error().message;
        // An error has to leave the loop as well, since a job that keeps failing would otherwise
        // never end it.
        if (!chunk || !*chunk) {
            return chunks;
        }
        chunks.push_back(std::move(**chunk));
    }
}

// The boundary is the number of chunks to leave out at the front: 0 sends everything, 4 of 6 sends
// the last two. A refused transfer fails the test and gives no chunks.
std::vector<std::vector<std::uint8_t>> transferred(const RecordedSourcePublication& publication,
                                                   std::uint64_t through = 0) {
    auto job = publication.transfer(through);
    EXPECT_TRUE(job) << job.error().message;
    return job ? all_steps(**job) : std::vector<std::vector<std::uint8_t>>{};
}

// Feeds the chunks in order to a receiver begun from the header. The result stays empty unless
// some chunk completes the recording. A refused chunk fails the test but does not stop the loop.
std::optional<TelemetryFile> received(const telemetry::RecordedHeader& header,
                                      const std::vector<std::vector<std::uint8_t>>& chunks) {
    auto receiver = telemetry::RecordedReceiver::begin(header);
    EXPECT_TRUE(receiver) << receiver.error();
    if (!receiver) {
        return std::nullopt;
    }
    std::optional<TelemetryFile> completed;
    for (const auto& chunk : chunks) {
        auto applied = receiver->apply_chunk(chunk);
        EXPECT_TRUE(applied) << applied.error();
        // The first condition says only that the chunk was accepted; the second is met once it has
        // completed the recording.
        if (applied && *applied) {
            completed = TelemetryFile::from_storage(**applied);
        }
    }
    return completed;
}

// Copies the events out of their pointers, so that two recordings compare by content and insertion
// order and not by address.
std::vector<telemetry::TelemetryEvent> events_of(const telemetry::TelemetryFileState& state) {
    std::vector<telemetry::TelemetryEvent> events;
    for (const auto& event : state.events.in_insertion_order()) {
        events.push_back(*event);
    }
    return events;
}

// A row without video gives an empty optional and so keeps its place in the list; a recording
// without any positions gives an empty list.
std::vector<std::optional<double>> video_times(const telemetry::TelemetryFileState& state) {
    std::vector<std::optional<double>> times;
    if (state.video_positions) {
        for (const auto& position : *state.video_positions) {
            times.push_back(position ? std::optional(position->time) : std::nullopt);
        }
    }
    return times;
}

// Everything a transfer carries; the video file index is not sent.
void expect_same_recording(const TelemetryFile& got, const TelemetryFile& want) {
    const telemetry::TelemetryFileState g = got.state_copy();
    const telemetry::TelemetryFileState w = want.state_copy();
    // The copy has to be a completed recording, without the input boundary that marks a live one.
    EXPECT_FALSE(g.input_boundary.has_value());
    // Members held through pointers are dereferenced, because the copy has storage of its own and
    // only the contents can be equal.
    EXPECT_EQ(*g.timestamps, *w.timestamps);
    EXPECT_EQ(*g.sample_ids, *w.sample_ids);
    EXPECT_EQ(*g.sample_revisions, *w.sample_revisions);
    EXPECT_EQ(*g.channels, *w.channels);
    EXPECT_EQ(*g.discontinuities, *w.discontinuities);
    EXPECT_EQ(g.display_name, w.display_name);
    EXPECT_EQ(g.start_time, w.start_time);
    EXPECT_EQ(g.finish_point, w.finish_point);
    EXPECT_EQ(*g.metadata, *w.metadata);
    EXPECT_EQ(g.is_exact, w.is_exact);
    EXPECT_EQ(g.source, w.source);
    EXPECT_EQ(g.mandatory_channel_names, w.mandatory_channel_names);
    EXPECT_EQ(g.labeled_assignments, w.labeled_assignments);
    EXPECT_EQ(g.source_units, w.source_units);
    EXPECT_EQ(events_of(g), events_of(w));
    EXPECT_EQ(video_times(g), video_times(w));
}

TEST(RecordedPublicationEndToEnd, TransferRebuildsTheRecording) {
    const TelemetryFile source = small_recording();
    auto publication = published(source);
    auto chunks = transferred(*publication);
    // 7 channels: 128 rows per chunk, so 3 Rows chunks, 2 Events chunks, End.
    EXPECT_EQ(publication->transfer_chunk_count(), 6u);
    // The announced count has to match what the job really sends, as resume boundaries are checked
    // against the recording's chunks.
    EXPECT_EQ(chunks.size(), publication->transfer_chunk_count());
    auto copy = received(header_of(source), chunks);
    ASSERT_TRUE(copy);
    expect_same_recording(*copy, source);

    // A transfer resumed at a boundary sends exactly the chunks after it, and
    // the one at the chunk count sends nothing.
    for (std::uint64_t through = 0; through <= chunks.size(); ++through) {
        // Each round starts a new transfer from the same publication, so the chunks also have to
        // come out byte for byte the same every time. A boundary of 4 leaves the second Events
        // chunk and End.
        auto rest = transferred(*publication, through);
        EXPECT_EQ(rest,
                  std::vector(chunks.begin() + static_cast<std::ptrdiff_t>(through), chunks.end()))
            << through;
    }
    // 6 is the last boundary accepted, so 7 is the first one refused, and that happens at the
    // request, before there is a job to step.
    auto past = publication->transfer(chunks.size() + 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().code, ErrorCode::unavailable);
    EXPECT_EQ(past.error().message, "Transfer boundary exceeds the completed recording.");
}

TEST(RecordedPublicationEndToEnd, ProjectionCarriesOnlyTheNamedAndMandatoryChannels) {
    const TelemetryFile source = small_recording();
    auto whole = published(source);
    // Naming oil alone gives six channels, the five mandatory ones and oil; gear is dropped.
    const std::vector<ChannelName> picked = {named("oil")};
    auto projection = whole->project(picked);
    ASSERT_TRUE(projection) << projection.error().message;
    EXPECT_EQ(projection->record.at("events"), 0);
    // This is the count of the whole recording, 6, and not the projection's own 4.
    EXPECT_EQ(projection->record.at("projection_source_records"), whole->transfer_chunk_count());
    EXPECT_EQ(projection->record.at("stream").at("channels").size(), 6u);

    const RecordedSourcePublication& narrowed = *projection->publication;
    auto chunks = transferred(narrowed);
    // 3 Rows chunks and End: a projection sends no events.
    EXPECT_EQ(narrowed.transfer_chunk_count(), 4u);
    EXPECT_EQ(chunks.size(), narrowed.transfer_chunk_count());
    auto copy = received(header_of(source, &picked), chunks);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sample_count(), source.sample_count());
    const auto channels = copy->state_copy().channels;
    ASSERT_EQ(channels->size(), 6u);
    EXPECT_EQ(channels->back().name, named("oil"));
    // oil is last in both, seventh in the source and sixth in the copy, and its holes have to
    // match as well as its values.
    EXPECT_EQ(channels->back().values, source.state_copy().channels->back().values);
    EXPECT_TRUE(events_of(copy->state_copy()).empty());
}

// Runs a page query and decodes its chunks. The outer result fails on a refusal and the inner
// optional is empty for a query that is not answered; either fails the test and gives an empty
// list.
std::vector<telemetry::RawChunk> page_chunks(const RecordedSourcePublication& publication,
                                             const std::string& arguments) {
    auto job = publication.query(telemetry::json::Json::parse(arguments));
    EXPECT_TRUE(job && *job) << arguments;
    std::vector<telemetry::RawChunk> chunks;
    if (!job || !*job) {
        return chunks;
    }
    // Three levels are unwrapped here: the expected, the optional, and the pointer to the job.
    for (const auto& bytes : all_steps(***job)) {
        auto chunk = telemetry::read_raw_chunk(bytes);
        EXPECT_TRUE(chunk) << chunk.error();
        if (chunk) {
            chunks.push_back(std::move(*chunk));
        }
    }
    return chunks;
}

TEST(RecordedPublicationEndToEnd, PagesCarryTheListedChannelsOverTheirWindow) {
    const TelemetryFile source = small_recording();
    auto publication = published(source);
    const auto state = source.state_copy();
    const auto& oil = state.channels->back().values;

    // raw: 150 rows from 100 cut into Rows chunks of 128 rows.
    auto raw = page_chunks(*publication, R"({"query":"raw","offset":100,"limit":150,
        "channels":[{"system":"t","name":"oil"},{"system":"t","name":"gear"}]})");
    // Header, rows 100 to 227, rows 228 to 249, End.
    ASSERT_EQ(raw.size(), 4u);
    const auto& header = std::get<telemetry::RawPageHeader>(raw[0]);
    EXPECT_EQ(header.offset, 100u);
    EXPECT_EQ(header.end, 250u);
    EXPECT_EQ(header.total_rows, 300u);
    ASSERT_EQ(header.channels.size(), 2u);
    // Columns follow the order of the request, so index 1 is gear, the integer channel.
    EXPECT_TRUE(header.channels[1].integer);
    const auto& rows = std::get<telemetry::RawRows>(raw[1]);
    EXPECT_EQ(rows.start_row, 100u);
    EXPECT_EQ(rows.timestamps.size(), 128u);
    // Gaps are given as rows of the recording, not counted from the start of the page; 40 lies
    // before the window.
    EXPECT_EQ(rows.gaps, std::vector<std::uint64_t>{211});
    // The range is half-open: 100 + 128 = 228 is the first row of the next chunk.
    EXPECT_EQ(rows.columns[0], oil.copy_range(100, 228));
    EXPECT_EQ(std::get<telemetry::RawRows>(raw[2]).start_row, 228u);
    EXPECT_TRUE(std::holds_alternative<telemetry::RawEnd>(raw[3]));

    // export: the larger page kind, cut at the sample count.
    auto exported = page_chunks(*publication, R"({"query":"export","offset":290,"count":5000,
        "channels":[{"system":"t","name":"oil"}]})");
    // Only rows 290 to 299 are left, so the count of 5000 comes down to 10 and one Rows chunk
    // between header and End is enough.
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_EQ(std::get<telemetry::RawPageHeader>(exported[0]).end, 300u);
    EXPECT_EQ(std::get<telemetry::RawRows>(exported[1]).columns[0], oil.copy_range(290, 300));

    // events: the header, one batch with the five events in [0, 10], the end mark.
    auto events = publication->query(
        telemetry::json::Json::parse(R"({"query":"events","start":0,"end":10,"limit":128})"));
    ASSERT_TRUE(events && *events);
    EXPECT_EQ(all_steps(***events).size(), 3u);
}

TEST(RecordedPublicationEndToEnd, RefusalsOfTheRecordingKeepTheirMessages) {
    const TelemetryFile source = small_recording();
    auto publication = published(source);
    const std::string oil = R"([{"system":"t","name":"oil"}])";
    // Offset 301 is one beyond the last offset allowed, rpm is not in the recording, a million
    // rows is over the page's 100000, and a count of 0 is below its minimum of 1.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {R"({"query":"raw","offset":301,"limit":1,"channels":)" + oil + "}",
         "Raw page offset is outside this snapshot."},
        {R"({"query":"plot","offset":0,"count":1,"channels":[{"system":"t","name":"rpm"}]})",
         "Recorded channel 't::rpm' is unavailable."},
        // The larger pages still have the page projection's own limits.
        {R"({"query":"export","offset":0,"count":1000000,"channels":)" + oil + "}",
         "Use 1\u201316 channels, 1\u2013100000 rows and at most 200000 values."},
        {R"({"query":"aggregate","offset":0,"count":0,"channels":)" + oil + "}",
         "Use 1\u201316 channels, 1\u2013100000 rows and at most 200000 values."},
    };
    // The refusals come from query() itself, before there is a job to step, and share one error
    // code.
    for (const auto& c : cases) {
        auto result = publication->query(telemetry::json::Json::parse(c.arguments));
        ASSERT_FALSE(result) << c.arguments;
        EXPECT_EQ(result.error().code, ErrorCode::invalid_arguments) << c.arguments;
        EXPECT_EQ(result.error().message, c.message) << c.arguments;
    }
    // An offset at the sample count is an empty page: header, then End.
    auto empty = page_chunks(*publication,
                             R"({"query":"raw","offset":300,"limit":1,"channels":)" + oil + "}");
    EXPECT_EQ(empty.size(), 2u);
}

TEST(RecordedPublicationEndToEnd, LiveRecordingIsNeitherPublishedNorTransferredNorPaged) {
    const TelemetryFile source = small_recording();
    auto publication = published(source);
    // Setting the boundary makes the recording live. This happens after publishing, on storage the
    // publication shares, so the refusals below come from checks made at the time of the call.
    source.storage().write()->input_boundary = 0;

    auto transfer = publication->transfer(0);
    ASSERT_FALSE(transfer);
    EXPECT_EQ(transfer.error().code, ErrorCode::unavailable);
    EXPECT_EQ(transfer.error().message, "A live file requires sealed input publication.");
    auto projection = publication->project({named("oil")});
    ASSERT_FALSE(projection);
    EXPECT_EQ(projection.error().code, ErrorCode::unavailable);

    const struct {
        const char* arguments;
        const char* message;
    } queries[] = {
        {R"({"query":"raw","offset":0,"limit":1,"channels":[{"system":"t","name":"oil"}]})",
         "Raw projections require immutable completed storage."},
        // The query's own wording, not the laps module's.
        {R"({"query":"events","start":0,"end":1,"limit":1})",
         "Event projection requires immutable completed storage."},
        // A range refusal comes first, in the laps module's words.
        {R"({"query":"events","start":1,"end":0,"limit":1})",
         "Use an ordered finite event time range."},
    };
    // A live recording is unavailable to transfer and project, but a query reports the same state
    // as invalid_arguments.
    for (const auto& q : queries) {
        auto result = publication->query(telemetry::json::Json::parse(q.arguments));
        ASSERT_FALSE(result) << q.arguments;
        EXPECT_EQ(result.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(result.error().message, q.message);
    }

    // Publishing the live file anew has to fail before registration, so the registry stays empty.
    KeptSources registry;
    auto refused = publish_recorded_source(registry, source, identity,
                                           std::make_shared<const RecordedSnapshots>());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message, "A live file requires sealed input publication.");
    EXPECT_TRUE(registry.kept.empty());
}

TEST(RecordedPublicationEndToEnd, JobsOutliveThePublicationAndTheCallersFile) {
    std::unique_ptr<RecordedJob> job;
    TelemetryFile expected = small_recording();
    {
        // The publication is destroyed at the end of this scope, before the job's first step, so
        // the job has to keep alive whatever it reads.
        auto publication = published(expected);
        auto started = publication->transfer(0);
        ASSERT_TRUE(started);
        job = std::move(*started);
    }
    auto copy = received(header_of(expected), all_steps(*job));
    ASSERT_TRUE(copy);
    expect_same_recording(*copy, expected);
}

TEST(RecordedPublicationEndToEnd, RealVboRecordingArrivesWhole) {
    // The folder comes from KELVANOR_TESTDATA_DIR, a macro that has to be defined when the test is
    // built.
    auto source = telemetry::read_vbo_file_checked(std::string(KELVANOR_TESTDATA_DIR) +
                                                   "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(source) << source.error().text();
    auto publication = published(*source);
    auto chunks = transferred(*publication);
    EXPECT_EQ(chunks.size(), publication->transfer_chunk_count());
    // 5586 / 128 is about 43.6, which makes 44 Rows chunks, and End comes on top, so 40 is a loose
    // lower bound.
    EXPECT_GT(chunks.size(), 40u);  // 5586 rows over 31 channels: 128 rows a chunk
    auto copy = received(header_of(*source), chunks);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sample_count(), 5586u);
    expect_same_recording(*copy, *source);
}

}  // namespace
}  // namespace kelvanor::application
